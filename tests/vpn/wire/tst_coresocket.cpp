/*
 * Exercises both ends' rules for the core socket: where its path comes from, which directories may
 * hold it, and which user may serve it. Path tests swap XDG_RUNTIME_DIR for the length of a
 * callback and put it back. Directory tests build one filesystem state per row, run
 * prepareDirectory on it, and for accepted rows require checkDirectory to agree. The last test
 * connects real local sockets within one process to check the server's user. Rows that need files
 * owned by someone else are skipped unless the test runs as root.
 */
#include "appsettings.h"
#include "coresocket.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace tst_coresocket_ns {

namespace {

// Serves as both uid and gid when a row gives an entry away.
constexpr uid_t kOtherUser = 65534; // "nobody"

// chmod is not filtered by the umask, so the entry ends up with exactly the mode asked for,
// including the sticky bit.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Runs `body` with XDG_RUNTIME_DIR set to `value` (unset for a null text).
template<typename Fn>
void withRuntimeDir(const QString &value, Fn body)
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Kept apart from the saved value because qgetenv returns an empty array both for an unset
    // variable and for one set to nothing; restoring needs to tell the two apart.
    const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    if (value.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", value.toUtf8());
    // A failing QVERIFY or QCOMPARE inside the callback returns from the callback only, so the
    // restore below still runs. It also means that the calling test function carries on after such
    // a failure.
    body();
    if (had)
        qputenv("XDG_RUNTIME_DIR", old);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace

class TestCoreSocket : public QObject
{
    Q_OBJECT
private slots:
    void pathComesFromTheSettings()
    {
        QTemporaryDir runtime;
        withRuntimeDir(runtime.path(), [&] {
            // The settings object and the path lookup both sit inside the callback, so they see
            // the replaced variable.
            AppSettings settings;
            QCOMPARE(CoreSocket::path(settings), runtime.filePath(QStringLiteral("lumvaren/core.sock")));
            settings.set(AppSettings::CoreSocket, QStringLiteral("/run/user/1000/x/core.sock"));
            QCOMPARE(CoreSocket::path(settings), QStringLiteral("/run/user/1000/x/core.sock"));
        });
    }

    // Without a runtime directory there is no default place: never a folder
    // in the shared temporary directory, which another user could make first.
    void noRuntimeDirectoryNoChannel()
    {
        // The null text takes the unset branch of withRuntimeDir; "relative/dir" covers a variable
        // that is set but not an absolute path.
        for (const QString &value : {QString(), QString(QLatin1String("")), QStringLiteral("relative/dir")}) {
            withRuntimeDir(value, [&] {
                AppSettings settings;
                QCOMPARE(CoreSocket::path(settings), QString());
                QString why;
                // The empty path is handed straight on, as a caller that did not look at it would
                // do, and must be refused with a reason.
                QVERIFY(!CoreSocket::prepareDirectory(CoreSocket::path(settings), &why));
                QVERIFY(why.contains(QLatin1String("no place for the core socket")));
            });
        }
    }

    // The socket's directory must be this user's and closed to everyone else,
    // and nobody else may be able to change any directory above it.
    void socketDirectoryIsPrivate_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("needsRoot");
        QTest::newRow("missing, created") << "missing" << true << false;
        QTest::newRow("missing parents, created") << "deep" << true << false;
        QTest::newRow("existing 0700") << "0700" << true << false;
        QTest::newRow("existing 0755") << "0755" << false << false;
        QTest::newRow("existing 0770") << "0770" << false << false;
        QTest::newRow("a link to a private directory") << "link" << false << false;
        QTest::newRow("a file") << "file" << false << false;
        QTest::newRow("parent open to all") << "open parent" << false << false;
        QTest::newRow("parent open to its group") << "group parent" << false << false;
        // In a sticky directory, users may not rename or remove entries that belong to others, so
        // a private directory inside it cannot be swapped by another user even though everyone can
        // write there.
        QTest::newRow("parent open to all, sticky") << "sticky parent" << true << false;
        // The existing ancestor counts even when the directories below it are still to be created.
        QTest::newRow("missing under an open parent") << "open grandparent" << false << false;
        // Differs from the "link" row in position: a link is refused as the socket's own directory
        // but accepted higher up, provided that it and the place it leads to pass the same
        // ownership and mode rules.
        QTest::newRow("a link above, to a private place") << "link above" << true << false;
        QTest::newRow("another user's directory") << "other owner" << false << true;
        QTest::newRow("another user's parent") << "other parent" << false << true;
        QTest::newRow("another user's link above") << "other link" << false << true;
    }

    void socketDirectoryIsPrivate()
    {
        QFETCH(QString, setup);
        QFETCH(bool, accepted);
        QFETCH(bool, needsRoot);
        // Giving a file to another user takes root's rights, so without them these rows could not
        // be set up.
        if (needsRoot && ::geteuid() != 0)
            QSKIP("needs root to give files to another user");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString base = tmp.path();
        QString dir = tmp.filePath(QStringLiteral("sock"));
        const auto makeDir = [](const QString &path, mode_t mode) {
            // mkpath also succeeds when the directory already exists, and it creates missing
            // parents; only the last directory gets the requested mode.
            return QDir().mkpath(path) && setMode(path, mode);
        };
        if (setup == QLatin1String("deep")) {
            dir = tmp.filePath(QStringLiteral("a/b/sock"));
        } else if (setup.startsWith(QLatin1Char('0'))) {
            QVERIFY(makeDir(dir, setup.toUInt(nullptr, 8)));
        } else if (setup == QLatin1String("link")) {
            const QString real = tmp.filePath(QStringLiteral("real"));
            QVERIFY(makeDir(real, 0700));
            QVERIFY(QFile::link(real, dir));
        } else if (setup == QLatin1String("file")) {
            QFile f(dir);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (setup == QLatin1String("open parent") || setup == QLatin1String("group parent")
                   || setup == QLatin1String("sticky parent")) {
            // The first word of the row picks the parent's mode: "open parent" gives 0777, "group
            // parent" gives 0770, and what remains, "sticky parent", gives 01777.
            const mode_t mode = setup.startsWith(QLatin1String("open")) ? 0777
                : setup.startsWith(QLatin1String("group"))              ? 0770
                                                                        : 01777;
            QVERIFY(makeDir(tmp.filePath(QStringLiteral("shared")), mode));
            dir = tmp.filePath(QStringLiteral("shared/sock"));
            // The socket's own directory is private here, so the verdict can depend only on the
            // parent.
            QVERIFY(makeDir(dir, 0700));
        } else if (setup == QLatin1String("open grandparent")) {
            QVERIFY(makeDir(tmp.filePath(QStringLiteral("shared")), 0777));
            // Neither "a" nor "sock" exists yet; only the world-writable "shared" does.
            dir = tmp.filePath(QStringLiteral("shared/a/sock"));
        } else if (setup == QLatin1String("link above")) {
            QVERIFY(makeDir(tmp.filePath(QStringLiteral("real")), 0700));
            QVERIFY(QFile::link(tmp.filePath(QStringLiteral("real")), tmp.filePath(QStringLiteral("via"))));
            // "sock" does not exist behind the link, so prepareDirectory has to create it through
            // "via", which puts it in "real".
            dir = tmp.filePath(QStringLiteral("via/sock"));
        } else if (setup == QLatin1String("other owner")) {
            QVERIFY(makeDir(dir, 0700));
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), kOtherUser, kOtherUser), 0);
        } else if (setup == QLatin1String("other parent")) {
            const QString parent = tmp.filePath(QStringLiteral("theirs"));
            QVERIFY(makeDir(parent, 0755));
            dir = parent + QStringLiteral("/sock");
            // Only the parent is given away below. This directory keeps the test's user and mode
            // 0700, which leaves the parent's owner as the one cause for refusal.
            QVERIFY(makeDir(dir, 0700));
            QCOMPARE(::chown(QFile::encodeName(parent).constData(), kOtherUser, kOtherUser), 0);
        } else if (setup == QLatin1String("other link")) {
            QVERIFY(makeDir(tmp.filePath(QStringLiteral("real")), 0700));
            const QString link = tmp.filePath(QStringLiteral("via"));
            QVERIFY(QFile::link(tmp.filePath(QStringLiteral("real")), link));
            // lchown changes the link itself. Plain chown would follow it and give away "real",
            // which would test a different case.
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), kOtherUser, kOtherUser), 0);
            dir = link + QStringLiteral("/sock");
        }

        const QString socketPath = dir + QStringLiteral("/core.sock");
        QString why;
        QCOMPARE(CoreSocket::prepareDirectory(socketPath, &why), accepted);
        QCOMPARE(why.isEmpty(), accepted);
        if (accepted) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
            // What the core has prepared must satisfy the client's check too, otherwise a client
            // would refuse a directory the core is using.
            QVERIFY(CoreSocket::checkDirectory(socketPath, &why));
        }
        Q_UNUSED(base)
    }

    // The client's check finds nothing to create and refuses what the core's
    // would refuse.
    void clientChecksWithoutCreating()
    {
        QTemporaryDir tmp;
        const QString socketPath = tmp.filePath(QStringLiteral("sock/core.sock"));
        QString why;
        QVERIFY(!CoreSocket::checkDirectory(socketPath, &why));
        // The refusal must leave no trace: a check that created the directory would make the next
        // call succeed for the wrong reason.
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("sock"))));
        QVERIFY(CoreSocket::prepareDirectory(socketPath));
        QVERIFY(CoreSocket::checkDirectory(socketPath));
        // 0750 lets the group read and enter but not write, and that alone is enough for a
        // refusal.
        QVERIFY(setMode(tmp.filePath(QStringLiteral("sock")), 0750));
        QVERIFY(!CoreSocket::checkDirectory(socketPath, &why));
        QVERIFY(why.contains(QLatin1String("open to other users")));
    }

    // The client accepts a server that runs as its own user only, as the core
    // accepts only such clients.
    void clientChecksTheServersUser()
    {
        QTemporaryDir tmp;
        const QString socketPath = tmp.filePath(QStringLiteral("sock/core.sock"));
        QVERIFY(CoreSocket::prepareDirectory(socketPath));
        QLocalServer server;
        // Listening creates the socket file, so the directory has to be prepared first.
        QVERIFY(server.listen(socketPath));

        QLocalSocket same;
        same.connectToServer(socketPath);
        // The connection completes from the listening socket's queue, so the server needs no event
        // loop and never has to take the pending connection.
        QVERIFY(same.waitForConnected(5000));
        QString why;
        // Server and client live in the same process, so the peer's user is necessarily this one.
        QVERIFY2(CoreSocket::acceptServer(same, &why), qPrintable(why));
        QCOMPARE(same.state(), QLocalSocket::ConnectedState);

        QLocalSocket other;
        other.connectToServer(socketPath);
        QVERIFY(other.waitForConnected(5000));
        // Expecting uid + 1 makes the test's own server look foreign, which covers the refusal
        // without root or a second account.
        QVERIFY(!CoreSocket::acceptServer(other, CoreSocket::currentUid() + 1, &why));
        // The reason names the user the server actually runs as, not the one that was expected.
        QVERIFY(why.contains(QStringLiteral("runs as user %1").arg(CoreSocket::currentUid())));
        // Refusing also drops the connection, so a caller cannot go on to write to that server.
        QCOMPARE(other.state(), QLocalSocket::UnconnectedState);
    }
};

} // namespace tst_coresocket_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_coresocket_ns::TestCoreSocket)
#include "tst_coresocket.moc"
