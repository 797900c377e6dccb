/*
 * Checks where CoreSocket places its socket and which directories it accepts to hold it. The
 * directory test is table-driven: each row names a state that the test body builds inside a fresh
 * temporary directory, then says whether prepareDirectory must accept it. Accepted rows are also
 * inspected on disk afterwards.
 */
#include "appsettings.h"
#include "coresocket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestCoreSocket : public QObject
{
    Q_OBJECT
private slots:
    void pathComesFromTheSettings()
    {
        AppSettings settings;
        const QString fallback = CoreSocket::path(settings);
        QVERIFY(QDir::isAbsolutePath(fallback));
        QVERIFY(fallback.endsWith(QStringLiteral("/lumvaren/core.sock")));
        settings.set(AppSettings::CoreSocket, QStringLiteral("/run/user/1000/x/core.sock"));
        QCOMPARE(CoreSocket::path(settings), QStringLiteral("/run/user/1000/x/core.sock"));
    }

    // The socket's directory must be this user's and closed to everyone else.
    void socketDirectoryIsPrivate_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("missing, created") << "missing" << true;
        QTest::newRow("missing parents, created") << "deep" << true;
        QTest::newRow("existing 0700") << "0700" << true;
        QTest::newRow("existing 0755") << "0755" << false;
        QTest::newRow("existing 0770") << "0770" << false;
        QTest::newRow("a link to a private directory") << "link" << false;
        QTest::newRow("a file") << "file" << false;
    }

    void socketDirectoryIsPrivate()
    {
        QFETCH(QString, setup);
        QFETCH(bool, accepted);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QString dir = tmp.filePath(QStringLiteral("sock"));
        // "missing" matches none of these branches, so nothing is built and prepareDirectory has
        // to create the directory itself.
        if (setup == QLatin1String("deep")) {
            dir = tmp.filePath(QStringLiteral("a/b/sock"));
        } else if (setup.startsWith(QLatin1Char('0'))) {
            QVERIFY(QDir().mkdir(dir));
            // The row's text is the mode, read as octal: "0755" gives rwxr-xr-x. An explicit chmod
            // is needed because the mode mkdir leaves depends on the umask.
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), setup.toUInt(nullptr, 8)), 0);
        } else if (setup == QLatin1String("link")) {
            const QString real = tmp.filePath(QStringLiteral("real"));
            QVERIFY(QDir().mkdir(real));
            QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0700), 0);
            QVERIFY(QFile::link(real, dir));
        } else if (setup == QLatin1String("file")) {
            QFile f(dir);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        QString why;
        QCOMPARE(CoreSocket::prepareDirectory(dir + QStringLiteral("/core.sock"), &why), accepted);
        // A reason must be given exactly when the directory is refused.
        QCOMPARE(why.isEmpty(), accepted);
        if (accepted) {
            struct stat st {};
            // lstat describes the entry itself, so a link left at this place could not pass by
            // showing its target's mode.
            QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
        }
    }
};

QTEST_GUILESS_MAIN(TestCoreSocket)
#include "tst_coresocket.moc"
