// The rig of the ApiService tests: the local backend over verified TLS, a
// settings file and a memory credential store per test, a service that can
// start again over them (a restart), and the check that no log line of any
// flow holds a secret.
#pragma once

#include "apiclient.h"
#include "apiservice.h"
#include "appsettings.h"
#include "backenddata.h"
#include "credentialstore.h"
#include "guardedcall.h"
#include "logcapture.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "startuptrace.h"
#include "preferences.h"
#include "storagekeys.h"
#include "taskrunner.h"
#include "testpaths.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// JSON values are compared by their text.
#define COMPARE_JSON(actual, expected) QCOMPARE(JsonText::toQString(actual), JsonText::toQString(Json(expected)))

Q_DECLARE_METATYPE(PeerResponse)

namespace {

const DeviceMap kDevice{{QStringLiteral("name"), QStringLiteral("Windows 11 Pro")},
                        {QStringLiteral("serial"), QStringLiteral(" 4C4C4544-0042 ")},
                        {QStringLiteral("system"), QStringLiteral("windows 24H2")}};
constexpr const char *kSerial = "4C4C4544-0042";

QString email()
{
    return QString::fromLatin1(BackendData::kEmail);
}

QString password()
{
    return QString::fromLatin1(BackendData::kPassword);
}

// For draining timers: the fake clock moves once the sockets are quiet.
const DriveOptions kWithPeer{.realQuiet = 100ms};

// A fake clock that, before it goes, lets every timer started on it run out
// (background calls still in flight), so that none outlives it.
struct DrainedClock
{
    explicit DrainedClock(UtcTime wallStart = UtcTime::fromUtcFields(2026, 1, 1, 12, 0, 0)) : clock(wallStart) {}
    ~DrainedClock()
    {
        if (!driveFakeClock(clock, [this] { return clock.pendingTimers() == 0; }, kWithPeer))
            qWarning("timers still pending on a fake clock that ends");
    }
    FakeClock clock;
};

PeerFault answer(std::optional<qint64> code, std::optional<QString> message = std::nullopt, int times = -1)
{
    PeerFault f;
    f.code = code;
    f.message = message;
    f.times = times;
    return f;
}

PeerFault late(int ms, int times = 1)
{
    PeerFault f;
    f.delayMs = ms;
    f.times = times;
    return f;
}

} // namespace

// What every ApiService test works with. A test class derives from this and
// adds its cases as private slots; QtTest runs the rig's own four steps
// around them (it finds inherited slots), so the rig is a QObject itself.
class ApiServiceRig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(startPeer(), qPrintable(m_peers.errorString())); }
    void cleanupTestCase() { endProcess(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

protected:
    PeerCase m_peers; // first: it goes after every client of the backend
    BackendPeer *peer = nullptr;
    BackendData *data = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    QString iniPath;
    std::unique_ptr<SettingsPreferences> prefs;
    std::unique_ptr<MemoryCredentialStore> creds;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<LogCapture> log;
    // The fake clock waits for each request on its way, except for answers
    // the backend holds back on purpose (those already held count too: a
    // drive may start after its work did).
    DriveOptions withPeer() const { return PeerCase::holdingFor(peer, kWithPeer); }
    // The device route's answer: a code and message, or a hang.
    PeerResponse deviceAnswer = PeerResponse::envelope(0, QStringLiteral("ok"));

    // A new process over the same settings file and credential store.
    void startService()
    {
        service.reset();
        client.reset();
        prefs.reset();
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(iniPath);
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        runOnRealClock(service->initStorage());
        service->setDeviceInfo(kDevice);
    }

    int sent(const QString &routeKey) const { return peer->count(routeKey); }
    int revokes() const
    {
        int n = 0;
        for (const PeerRequest &r : peer->requests())
            n += r.method == QLatin1String("DELETE") ? 1 : 0;
        return n;
    }

    void signInAnn()
    {
        const ResultMap r = runOnRealClock(service->login(email(), password()));
        QVERIFY2(r.code == 0, qPrintable(r.message));
    }

    bool storedInFile(const QString &key) const { return QSettings(iniPath, QSettings::IniFormat).contains(key); }

    // The peer, with the device route answering `deviceAnswer`, and the
    // app settings that lead the client to it.
    bool startPeer()
    {
        if (!m_peers.start({
                {QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")},
                {QString::fromLatin1(AppSettings::AccessValue), QStringLiteral("room-value")},
            }))
            return false;
        peer = m_peers.peer();
        peer->route(QStringLiteral("DELETE"), QStringLiteral("/device/{id}"),
                    [this](const PeerRequest &) { return deviceAnswer; });
        return true;
    }

    void endProcess()
    {
        Preferences::setInstance(nullptr);
        CredentialStore::setInstance(nullptr);
    }

    // Fresh accounts, files and store for every test, and a started service.
    void setUp()
    {
        log = std::make_unique<LogCapture>();
        data = m_peers.freshData(); // fresh accounts for every test
        peer->route(QStringLiteral("DELETE"), QStringLiteral("/device/{id}"),
                    [this](const PeerRequest &) { return deviceAnswer; });
        deviceAnswer = PeerResponse::envelope(0, QStringLiteral("ok"));
        dir = std::make_unique<QTemporaryDir>();
        iniPath = dir->filePath(QStringLiteral("prefs.ini"));
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        startService();
    }

    void tearDown()
    {
        service.reset();
        client.reset();
        // No line of any flow holds a password, a token or a code: every
        // fixture secret starts with "SECRET-".
        for (const QString &line : log->all()) {
            if (!line.startsWith(QLatin1String("BackendPeer: ")))
                QVERIFY2(!line.contains(QLatin1String("SECRET-")), qPrintable(line));
        }
        log.reset();
    }
};
