// The rig of the ApiProvider slice tests written as test classes: the slice
// case's backend, settings file, credential store and provider, made fresh
// for every test function, and a check that no log line of a test holds a
// fixture secret.
#pragma once

#include "logcapture.h"
#include "sliceprovidercase.h"

#include <QObject>

using namespace std::chrono_literals;

class ProviderRig : public QObject, protected SliceProviderCase
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(startPeer(), qPrintable(peers.errorString())); }

    void cleanupTestCase() { endAll(); }

    void init()
    {
        log = std::make_unique<LogCapture>();
        peer->clearFaults();
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        start();
    }

    void cleanup()
    {
        settle();
        dropObjects();
        Preferences::setInstance(nullptr);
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
    std::unique_ptr<LogCapture> log;

    static DriveOptions peerDrive() { return kDrive; }

    // Background work (the notices load a sign-in starts) has ended.
    void settle()
    {
        driveFakeClock(*clock, [this] {
            return clock->pendingTimers() == 0 && PooledHttpClient::inFlightEverywhere() == 0
                   && (!provider || !provider->support()->isLoadingNotices());
        }, kDrive);
    }

    // A new process over the same settings file and credential store, not
    // yet started up (signing in does that).
    void start() { newRun(false); }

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
