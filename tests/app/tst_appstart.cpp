// The shipped executable starts, records its start-up trace and draws its
// window, reading the installation settings named in the environment.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestAppStart : public QObject
{
    Q_OBJECT
private slots:
    void startsAndDrawsItsWindow()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[backend]\nendpoint_override=https://api.lumvaren.test/v1\n");
        f.close();

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LUMVAREN_SETTINGS"), ini);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(LUMVAREN_APP_BINARY), {});
        QVERIFY(app.waitForStarted());
        QByteArray out;
        while (!out.contains("[App] first frame") && app.state() == QProcess::Running) {
            if (!app.waitForReadyRead(30000))
                break;
            out += app.readAll();
        }
        app.kill();
        app.waitForFinished();
        out += app.readAll();
        const QString text = QString::fromUtf8(out);
        QVERIFY2(text.contains(QLatin1String("[App] first frame")), qPrintable(text));
        QVERIFY(QRegularExpression(QStringLiteral("StartupTrace: \\+\\d+ ms  main\\(\\)\n")).match(text).hasMatch());
        QVERIFY(text.contains(QStringLiteral("[App] settings from ") + ini));
        QVERIFY(text.contains(QLatin1String("[App] backend endpoint https://api.lumvaren.test/v1")));
    }
};

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
