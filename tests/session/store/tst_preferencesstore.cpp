// The session's preferences wrapper over a real settings file: the token goes
// to the credential store and never into the file, a token an earlier
// installation left in the file moves out of it, and without a reachable
// store the token lives in memory with one warning.
#include "credentialstore.h"
#include "logcapture.h"
#include "preferences.h"
#include "preferencesstore.h"
#include "storagekeys.h"
#include "taskrunner.h"
#include "testmain.h"
#include "testpaths.h"
#include "utctime.h"

#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

namespace tst_preferencesstore_ns {
#endif

namespace {

// Runs PreferencesStore over a settings file in a temporary directory and a credential store held
// in memory, then looks at both directly to see where each value went. Opening is the step that
// decides whether the credential store is asked and that moves a token out of the file; later
// writes and removals go to one side or the other by key. A second preferences object on the same
// path stands for the next run of the app. The remaining tests cover the settings file itself: its
// refusal of the token, its permissions and the exact key names.
constexpr const char *kToken = "SECRET-token-7";
// Differs from kToken so that a test with both tokens in play can tell which one won.
constexpr const char *kOldToken = "SECRET-token-legacy";

// Counts the lines instead of only finding one, because a warning that repeats has to fail the
// test.
int warningsAbout(const LogCapture &log, const QString &text)
{
    int n = 0;
    for (const QString &line : log.all())
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace

class TestPreferencesStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Only a path: the file does not exist until a test or the preferences write it.
    QString iniPath;

    // Waits until opening has finished. The returned store goes on working with the two objects
    // passed in, so callers declare those first and let them outlive it.
    std::unique_ptr<PreferencesStore> openOn(Preferences &prefs, CredentialStore &creds)
    {
        return runOnRealClock(PreferencesStore::open(prefs, creds));
    }

private slots:
    // Qt Test calls this before every test and every data row. Replacing the directory deletes the
    // previous one with its files, so no row sees settings left by another.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        iniPath = dir->filePath(QStringLiteral("prefs.ini"));
    }

    void plainKeysGoToThePreferences()
    {
        SettingsPreferences prefs(iniPath);
        MemoryCredentialStore creds;
        auto store = openOn(prefs, creds);
        const QString user = StorageKeys::currentUser();
        QCOMPARE(store->getString(user), std::nullopt);
        runOnRealClock(store->setString(user, QStringLiteral("{\"id\":\"u1\"}")));
        // The value needs more than 32 bits, so a narrower integer on the way would show in the
        // comparison below.
        runOnRealClock(store->setInt(StorageKeys::authTokenTimestamp(), 1700000000123));
        QCOMPARE(store->getString(user), QStringLiteral("{\"id\":\"u1\"}"));
        // Asks the preferences themselves, since the wrapper could answer from a copy of its own.
        QCOMPARE(prefs.getInt(StorageKeys::authTokenTimestamp()), 1700000000123);
        runOnRealClock(store->remove(user));
        QCOMPARE(store->getString(user), std::nullopt);
        QVERIFY(!prefs.contains(user));
        QCOMPARE(creds.writeCount(), 0);
    }

    void tokenLivesInTheCredentialStoreOnly()
    {
        // Declared outside the block because it has to outlive the first run, as a platform's
        // store does.
        MemoryCredentialStore creds;
        {
            SettingsPreferences prefs(iniPath);
            auto store = openOn(prefs, creds);
            runOnRealClock(store->setString(StorageKeys::authToken(), QString::fromLatin1(kToken)));
            QCOMPARE(store->getString(StorageKeys::authToken()), QString::fromLatin1(kToken));
            QCOMPARE(creds.peek(StorageKeys::authToken()), QString::fromLatin1(kToken));
            // This key has two uses. It makes the second opening ask the credential store, which
            // it does only for a stored session, and it proves that the file was written, so the
            // missing token is not just a missing file.
            runOnRealClock(store->setString(StorageKeys::currentDeviceId(), QStringLiteral("d-1")));
        }
        QVERIFY(!TestPaths::readFile(iniPath).contains(kToken));
        QVERIFY(TestPaths::readFile(iniPath).contains("d-1"));

        // A new run over the same file and store reads it back.
        SettingsPreferences again(iniPath);
        auto store = openOn(again, creds);
        QCOMPARE(store->getString(StorageKeys::authToken()), QString::fromLatin1(kToken));

        // The removal has to reach the credential store as well as the wrapper's own answer, or
        // the next run would find the token again.
        runOnRealClock(store->remove(StorageKeys::authToken()));
        QCOMPARE(store->getString(StorageKeys::authToken()), std::nullopt);
        QCOMPARE(creds.peek(StorageKeys::authToken()), std::nullopt);
    }

    // The store is asked at opening only when the preferences keep what goes
    // with a stored token; a first start (or a signed-out profile) does not
    // wait for it, and a token it holds for no stored session is not taken.
    void storeAskedOnlyForAStoredSession_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("asked");
        QTest::newRow("first start") << QString() << false;
        // A settings file with something in it is not enough; the key has to belong to a session.
        QTest::newRow("signed out, theme kept") << StorageKeys::themeMode() << false;
        QTest::newRow("user") << StorageKeys::currentUser() << true;
        QTest::newRow("device") << StorageKeys::currentDeviceId() << true;
        QTest::newRow("token time") << StorageKeys::authTokenTimestamp() << true;
    }

    void storeAskedOnlyForAStoredSession()
    {
        QFETCH(QString, kept);
        QFETCH(bool, asked);
        SettingsPreferences prefs(iniPath);
        // The same text serves for every key, even the token time, so a row turns on the key being
        // there and not on a sensible value.
        if (!kept.isEmpty())
            prefs.setString(kept, QStringLiteral("1"));
        MemoryCredentialStore creds;
        // The store holds a token in every row, so an empty answer means it was not asked, not
        // that it had nothing.
        creds.put(StorageKeys::authToken(), QString::fromLatin1(kToken));
        auto store = openOn(prefs, creds);
        QCOMPARE(creds.readCount(), asked ? 1 : 0);
        QCOMPARE(store->getString(StorageKeys::authToken()),
                 asked ? std::optional<QString>(QString::fromLatin1(kToken)) : std::nullopt);
    }

    void tokenLeftInThePreferencesMovesOut_data()
    {
        QTest::addColumn<bool>("storeHoldsOne");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QString>("inStoreAfter");
        const QString old = QString::fromLatin1(kOldToken);
        const QString own = QString::fromLatin1(kToken);
        QTest::newRow("moves to the store") << false << true << old << old;
        // The file's older token is dropped here, not written over the store's.
        QTest::newRow("the store's own wins") << true << true << own << own;
        QTest::newRow("no store: memory only") << false << false << old << QString();
    }

    void tokenLeftInThePreferencesMovesOut()
    {
        QFETCH(bool, storeHoldsOne);
        QFETCH(bool, reachable);
        QFETCH(QString, answered);
        QFETCH(QString, inStoreAfter);
        {
            // An earlier installation wrote it straight into the file.
            QSettings raw(iniPath, QSettings::IniFormat);
            // Written with plain QSettings because SettingsPreferences refuses this key. The end
            // of the block destroys the object, which saves the file before it is read below.
            raw.setValue(StorageKeys::authToken(), QString::fromLatin1(kOldToken));
        }
        // Without this the final check for the token's absence could pass on a file that never
        // held it.
        QVERIFY(TestPaths::readFile(iniPath).contains(kOldToken));
        MemoryCredentialStore creds;
        if (storeHoldsOne)
            creds.put(StorageKeys::authToken(), QString::fromLatin1(kToken));
        // Must come before opening, since that is when the token is moved.
        creds.setReachable(reachable);

        SettingsPreferences prefs(iniPath);
        auto store = openOn(prefs, creds);
        QCOMPARE(store->getString(StorageKeys::authToken()), answered);
        // Only now, after opening and reading. In the third row the store must still be empty, so
        // the token was neither written nor queued into it.
        creds.setReachable(true);
        QCOMPARE(creds.peek(StorageKeys::authToken()).value_or(QString()), inStoreAfter);
        // Holds in the row without a store too: the token leaves the file even when memory is the
        // only place left for it.
        QVERIFY(!prefs.contains(StorageKeys::authToken()));
        QVERIFY(!TestPaths::readFile(iniPath).contains(kOldToken));
    }

    void withoutAStoreTheTokenStaysInMemoryWithOneWarning()
    {
        LogCapture log;
        MemoryCredentialStore creds;
        creds.setReachable(false);
        SettingsPreferences prefs(iniPath);
        auto store = openOn(prefs, creds);
        runOnRealClock(store->setString(StorageKeys::authToken(), QString::fromLatin1(kToken)));
        QVERIFY(!store->credentialStoreReachable());
        // A second write without a store must replace the token in memory and add no second
        // warning.
        runOnRealClock(store->setString(StorageKeys::authToken(), QStringLiteral("SECRET-token-8")));
        QCOMPARE(store->getString(StorageKeys::authToken()), QStringLiteral("SECRET-token-8"));
        // Both tokens begin with this text, so one search covers them.
        QVERIFY(!TestPaths::readFile(iniPath).contains("SECRET-"));
        QCOMPARE(warningsAbout(log, QStringLiteral("No credential store is reachable")), 1);
        QVERIFY(log.contains(QStringLiteral("kept in memory for this run only")));
        QVERIFY(!log.contains(QStringLiteral("SECRET-")));

        runOnRealClock(store->remove(StorageKeys::authToken()));
        QCOMPARE(store->getString(StorageKeys::authToken()), std::nullopt);
    }

    // The layer below the wrapper guards itself: a direct write of the token key is dropped, and
    // the log tells of the refusal without the value.
    void platformPreferencesRefuseTheToken()
    {
        LogCapture log;
        SettingsPreferences prefs(iniPath);
        prefs.setString(StorageKeys::authToken(), QString::fromLatin1(kToken));
        QVERIFY(!prefs.contains(StorageKeys::authToken()));
        QVERIFY(!TestPaths::readFile(iniPath).contains(kToken));
        QVERIFY(log.contains(QStringLiteral("Refused to keep a credential in the preferences")));
        QVERIFY(!log.contains(QString::fromLatin1(kToken)));
    }

#ifdef Q_OS_UNIX
    // The file holds the user's profile, devices and caches: no other local
    // user may read it, whatever the umask, also when an earlier run left it
    // open to others.
    void settingsFileIsForItsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existedOpen");
        QTest::newRow("new file") << false;
        QTest::newRow("left readable by others") << true;
    }

    void settingsFileIsForItsOwnerOnly()
    {
        QFETCH(bool, existedOpen);
        // The owner's bits are left out, so a permission set masked with this must come out empty.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Under 022 a new file normally gets mode 0644, readable by everyone, so the owner-only
        // result cannot come from the umask.
        const mode_t oldMask = ::umask(022);
        // The umask belongs to the whole process, and a failing QVERIFY returns early, so a guard
        // restores it.
        const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        if (existedOpen) {
            QFile f(iniPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        SettingsPreferences prefs(iniPath);
        prefs.setString(StorageKeys::currentUser(), QStringLiteral("{\"email\":\"someone@example.com\"}"));
        // A missing file reports no permissions at all and would pass the next check.
        QVERIFY(QFile::exists(iniPath));
        QCOMPARE(QFile::permissions(iniPath) & others, QFileDevice::Permissions());
        // Checked after a second write too, because saving can replace the file and its
        // permissions with it.
        prefs.setInt(StorageKeys::appOpenCount(), 3);
        QCOMPARE(QFile::permissions(iniPath) & others, QFileDevice::Permissions());
        QCOMPARE(prefs.getInt(StorageKeys::appOpenCount()), 3);
    }
#endif

    // Spelled out as literals because values are stored under these names: a changed key would
    // leave what is already on disk unread.
    void keyCatalogue()
    {
        QCOMPARE(StorageKeys::authToken(), QStringLiteral("tessary.lumvaren.v1.auth_token"));
        QCOMPARE(StorageKeys::userBonusStatus(), QStringLiteral("tessary.lumvaren.v1.user_bonus_status"));
        QCOMPARE(StorageKeys::routeModeGlobal(), QStringLiteral("route_mode_global"));
        QCOMPARE(StorageKeys::ruleSetEtag(QStringLiteral("geoip-cn")), QStringLiteral("ruleset_etag_geoip-cn"));
        QCOMPARE(StorageKeys::noticePopupSeenIds(), QStringLiteral("tessary.lumvaren.v1.notice_popup_seen_ids"));
        // The id is percent-encoded, "/" to %2F and the space to %20. QSettings takes a plain
        // slash as a group separator.
        QCOMPARE(StorageKeys::noticePopupSeenIds(QStringLiteral("7/a b")),
                 QStringLiteral("tessary.lumvaren.v1.notice_popup_seen_ids.7%2Fa%20b"));
        // Stamps are whole milliseconds, rounded down.
        QCOMPARE(UtcTime::fromMicroseconds(1700000000123999).millisecondsSinceEpoch(), 1700000000123);
    }
};

} // namespace tst_preferencesstore_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_preferencesstore_ns::TestPreferencesStore)
#include "tst_preferencesstore.moc"
