// The platform's credential store through QtKeychain. ./scripts/test runs the
// tests under a session bus with an unlocked keyring, so the token round-trips
// there; the same program run against a bus that does not exist
// (LUMVAREN_EXPECT_NO_STORE) shows the store unreachable: the token stays in
// memory with one warning, and nothing waits for long.
#include "credentialstore.h"
#include "logcapture.h"
#include "preferences.h"
#include "preferencesstore.h"
#include "storagekeys.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tst_keychainstore_ns {

namespace {

// A service name of the tests' own: never the app's entries.
constexpr const char *kService = "com.tessary.lumvaren.tests";
constexpr const char *kToken = "SECRET-keychain-token-1";

// The desktop's credential store may take its time over D-Bus.
constexpr std::chrono::seconds kCredentialStoreBound{20};

bool expectNoStore()
{
    return qEnvironmentVariableIsSet("LUMVAREN_EXPECT_NO_STORE");
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!expectNoStore() && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: run through ./scripts/test, which starts one with a keyring");
    }

    void tokenRoundTrips()
    {
        if (expectNoStore())
            QSKIP("this run has no store");
        KeychainCredentialStore store(QString::fromLatin1(kService));
        const QString key = StorageKeys::authToken();
        const auto written = runOnRealClock(store.write(key, QString::fromLatin1(kToken)), kCredentialStoreBound);
        QVERIFY2(written.outcome == CredentialStore::Outcome::Done, qPrintable(written.detail));
        const auto read = runOnRealClock(store.read(key), kCredentialStoreBound);
        QVERIFY(read.outcome == CredentialStore::Outcome::Done);
        QCOMPARE(read.value, QString::fromLatin1(kToken));
        QVERIFY(runOnRealClock(store.remove(key), kCredentialStoreBound).reachable());
        QVERIFY(runOnRealClock(store.read(key), kCredentialStoreBound).outcome == CredentialStore::Outcome::NotFound);
    }

    void sessionTokenSurvivesAReopenOutsideTheSettingsFile()
    {
        if (expectNoStore())
            QSKIP("this run has no store");
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        KeychainCredentialStore store(QString::fromLatin1(kService));
        {
            SettingsPreferences prefs(ini);
            auto wrapper = runOnRealClock(PreferencesStore::open(prefs, store), kCredentialStoreBound);
            runOnRealClock(wrapper->setString(StorageKeys::authToken(), QString::fromLatin1(kToken)), kCredentialStoreBound);
            // The session keeps the token's time beside it, as a sign-in does.
            runOnRealClock(wrapper->setInt(StorageKeys::authTokenTimestamp(), 1700000000000), kCredentialStoreBound);
            QVERIFY(wrapper->credentialStoreReachable());
        }
        SettingsPreferences prefs(ini);
        auto wrapper = runOnRealClock(PreferencesStore::open(prefs, store), kCredentialStoreBound);
        QCOMPARE(wrapper->getString(StorageKeys::authToken()), QString::fromLatin1(kToken));
        QFile file(ini);
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains(kToken));
        runOnRealClock(wrapper->remove(StorageKeys::authToken()), kCredentialStoreBound);
        QCOMPARE(runOnRealClock(store.read(StorageKeys::authToken()), kCredentialStoreBound).outcome, CredentialStore::Outcome::NotFound);
    }

    void unreachableStoreKeepsTheTokenInMemory()
    {
        if (!expectNoStore())
            QSKIP("this run has a store");
        LogCapture log;
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
        KeychainCredentialStore store(QString::fromLatin1(kService));
        QElapsedTimer clock;
        clock.start();
        auto wrapper = runOnRealClock(PreferencesStore::open(prefs, store), kCredentialStoreBound);
        runOnRealClock(wrapper->setString(StorageKeys::authToken(), QString::fromLatin1(kToken)), kCredentialStoreBound);
        QVERIFY2(clock.elapsed() < 5000, "an unreachable store must not hold up start-up");
        QVERIFY(!wrapper->credentialStoreReachable());
        QCOMPARE(wrapper->getString(StorageKeys::authToken()), QString::fromLatin1(kToken));
        QVERIFY(!prefs.contains(StorageKeys::authToken()));
        int warnings = 0;
        for (const QString &line : log.all())
            warnings += line.contains(QStringLiteral("No credential store is reachable")) ? 1 : 0;
        QCOMPARE(warnings, 1);
        QVERIFY(!log.contains(QString::fromLatin1(kToken)));
    }
};

} // namespace tst_keychainstore_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_keychainstore_ns::TestKeychainStore)
#include "tst_keychainstore.moc"
