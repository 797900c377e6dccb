// The shipped executable starts against the two local peers, as
// ./scripts/run starts it: it records its start-up trace, reads the
// installation settings named in the environment and draws its window.
#include "peerprocesses.h"
#include "tls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestAppStart : public QObject
{
    Q_OBJECT
private slots:
    // The settings file the peers write is all a client needs to reach the
    // backend under its real-looking name, over verified TLS.
    void settingsFileLeadsToTheBackend()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));

        const AppSettings settings = AppSettings::fromIni(peers.settingsFile());
        QVERIFY(settings.unknownKeys().isEmpty());
        QNetworkAccessManager nam;
        nam.setProxy(lumvarenProxy(settings));
        QNetworkRequest request(QUrl(settings.string(AppSettings::EndpointOverride) + QStringLiteral("/ping")));
        request.setSslConfiguration(lumvarenSslConfiguration(settings));
        QNetworkReply *reply = nam.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().startsWith(R"({"code":0,"message":"pong")"));
        delete reply;

        QFile record(peers.backendRecordFile());
        QVERIFY(record.open(QIODevice::ReadOnly));
        QVERIFY(record.readAll().contains(R"("path":"/v1/ping")"));
        QVERIFY(QFileInfo(peers.coreSocket()).exists());
    }

    void startsAndDrawsItsWindow()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LUMVAREN_SETTINGS"), peers.settingsFile());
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
        QVERIFY(text.contains(QStringLiteral("[App] settings from ") + peers.settingsFile()));
        QVERIFY(text.contains(QStringLiteral("[App] backend endpoint ") + PeerProcesses::endpoint()));
        // The icon fonts were registered before the window drew an icon.
        QVERIFY2(!text.contains(QLatin1String("[AppIcons]")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
