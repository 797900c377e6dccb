// The rig of the ApiProvider slice tests: the local backend over verified
// TLS, a settings file and a memory credential store per test, and a
// provider over a fresh service on the fake clock. The clock waits for
// requests on their way, so that a loaded machine cannot let a time limit
// pass first. No log line of a test holds a fixture secret.
#pragma once

#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appsettings.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "logcapture.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "taskrunner.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// JSON values are compared by their text.
#define COMPARE_JSON(actual, expected) QCOMPARE(JsonText::toQString(actual), JsonText::toQString(Json(expected)))

class ProviderRig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_peers.start({
            {QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")},
            {QString::fromLatin1(AppSettings::AccessValue), QStringLiteral("room-value")},
        }), qPrintable(m_peers.errorString()));
        peer = m_peers.peer();
    }

    void cleanupTestCase()
    {
        Preferences::setInstance(nullptr);
        CredentialStore::setInstance(nullptr);
    }

    void init()
    {
        log = std::make_unique<LogCapture>();
        clock = std::make_unique<FakeClock>();
        data = m_peers.freshData();
        peer->clearFaults();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        start();
    }

    void cleanup()
    {
        settle();
        provider.reset();
        settings.reset();
        service.reset();
        client.reset();
        Preferences::setInstance(nullptr);
        prefs.reset();
        clock.reset();
        peer->clearFaults();
        // No line holds the password or a token: every fixture secret
        // starts with "SECRET-".
        for (const QString &line : log->all()) {
            if (!line.startsWith(QLatin1String("BackendPeer: ")))
                QVERIFY2(!line.contains(QLatin1String("SECRET-")), qPrintable(line));
        }
        log.reset();
    }

protected:
    PeerCase m_peers; // first: it goes after every client of the backend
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
    std::unique_ptr<LogCapture> log;

    static DriveOptions peerDrive()
    {
        return {.realQuiet = 400ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        auto out = runToCompletion(*clock, std::move(task), peerDrive());
        if (!out)
            qFatal("the task did not end");
        return *out;
    }
    void run(QCoro::Task<> task)
    {
        TaskWatch<> watch(std::move(task));
        if (!runToCompletion(*clock, watch, peerDrive()))
            qFatal("the task did not end");
    }

    // Background work (the notices load a sign-in starts) has ended.
    void settle()
    {
        driveFakeClock(*clock, [this] {
            return clock->pendingTimers() == 0 && PooledHttpClient::inFlightEverywhere() == 0
                   && (!provider || !provider->support()->isLoadingNotices());
        }, peerDrive());
    }

    // A new process over the same settings file and credential store.
    void start()
    {
        provider.reset();
        settings.reset();
        service.reset();
        client.reset();
        prefs.reset();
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
    }

    void signIn(const QString &identifier = QString::fromLatin1(BackendData::kEmail))
    {
        run(service->ensureStartup());
        QVERIFY(run(provider->login(identifier, QString::fromLatin1(BackendData::kPassword))));
        settle();
        peer->clearRecord();
    }

    QString annId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }
    int sent(const QString &routeKey) const { return peer->count(routeKey); }
    // Requests of `method` whose path (after "/v1") starts with `prefix`.
    int sentUnder(const QString &method, const QString &prefix) const
    {
        int n = 0;
        for (const PeerRequest &r : peer->requests())
            n += r.method == method && r.path.startsWith(QStringLiteral("/v1") + prefix) ? 1 : 0;
        return n;
    }
};
