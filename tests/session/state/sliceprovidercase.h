#pragma once

// What the slice tests stand on: the local backend over verified TLS, the
// fake clock (held while requests are on their way), and a service, settings
// and provider made fresh for every test in a temporary preferences file.
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appsettings.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "taskrunner.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// JSON values compared in their compact text (QCOMPARE cannot take them).
#define COMPARE_JSON(actual, expected) QCOMPARE(JsonText::toQString(actual), JsonText::toQString(Json(expected)))

// The route answers with this envelope code and message instead of its own.
inline PeerFault envelopeFault(qint64 code, const QString &message)
{
    PeerFault fault;
    fault.code = code;
    fault.message = message;
    return fault;
}

class SliceProviderCase
{
public:
    static inline const DriveOptions kDrive{.realQuiet = std::chrono::milliseconds(2),
                                            .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

    PeerCase peers;
    BackendPeer *peer = nullptr;
    BackendData *data = nullptr;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SettingsPreferences> prefs;
    std::unique_ptr<MemoryCredentialStore> creds;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    CredentialConfigKeyStore keyStore;

    // The installation's settings point at the local backend; `more` adds to
    // them or replaces them.
    bool startPeer(const QVariantMap &more = {})
    {
        QVariantMap settings{
            {QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")},
            {QString::fromLatin1(AppSettings::AccessValue), QStringLiteral("room-value")},
        };
        settings.insert(more);
        const bool started = peers.start(settings);
        peer = peers.peer();
        return started;
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        auto out = runToCompletion(*clock, std::move(task), kDrive);
        if (!out)
            qFatal("the task did not end");
        return *out;
    }
    void run(QCoro::Task<> task)
    {
        TaskWatch<> watch(std::move(task));
        if (!runToCompletion(*clock, watch, kDrive))
            qFatal("the task did not end");
    }

    // A fresh backend data set and a first run of the app over a new file.
    void begin()
    {
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        newRun();
    }

    // The next run of the app: new objects over the same preferences file,
    // started up unless `startUp` is false.
    void newRun(bool startUp = true)
    {
        dropObjects();
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(dir->filePath(QStringLiteral("prefs.ini")));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        run(service->initStorage());
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        run(settings->waitLoaded());
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        if (startUp)
            run(service->ensureStartup());
    }

    void signIn()
    {
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword))));
    }

    void end()
    {
        // What the test left on its way (a call still retrying, say) ends on
        // the fake clock: the backend answers plainly again, and an answer it
        // still holds back does not hold the clock for the real-time bound.
        peer->clearFaults();
        driveFakeClock(*clock, [this] { return clock->pendingTimers() == 0 && PooledHttpClient::inFlightEverywhere() == 0; },
                       peers.driveOptions(kDrive.realQuiet));
        dropObjects();
        Preferences::setInstance(nullptr);
        clock.reset();
    }

    void endAll()
    {
        Preferences::setInstance(nullptr);
        CredentialStore::setInstance(nullptr);
    }

    int count(const char *route) const { return peer->count(QString::fromLatin1(route)); }

protected:
    void dropObjects()
    {
        provider.reset();
        settings.reset();
        service.reset();
        client.reset();
        prefs.reset();
    }
};
