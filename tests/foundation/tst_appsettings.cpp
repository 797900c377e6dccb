#include "appsettings.h"
#include "testpaths.h"
#include "tls.h"

#include <QTemporaryDir>
#include <QTest>

class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWithoutFile()
    {
        const AppSettings s = AppSettings::fromIni(QString());
        QCOMPARE(s.source(), QStringLiteral("defaults"));
        QCOMPARE(s.string(AppSettings::EndpointOverride), QString());
        QCOMPARE(s.list(AppSettings::FallbackSeeds).size(), 3);
        QCOMPARE(lumvarenProxy(s).type(), QNetworkProxy::NoProxy);
    }

    void iniOverridesDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lumvaren.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[backend]\nendpoint_override=https://api.lumvaren.test/v1\n"
                "[discovery]\nfallback_seeds=a.test, b.test\nsource_hosts=one.test\n"
                "[network]\nproxy=127.0.0.1:8443\nextra_ca_file=" + TestPaths::caFile().toUtf8() + "\n"
                "[mystery]\nkey=1\n");
        f.close();
        const AppSettings s = AppSettings::fromIni(path);
        QCOMPARE(s.source(), path);
        QCOMPARE(s.string(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1"));
        QCOMPARE(s.list(AppSettings::FallbackSeeds), (QStringList{"a.test", "b.test"}));
        QCOMPARE(s.list(AppSettings::SourceHosts), QStringList{"one.test"});
        QCOMPARE(s.unknownKeys(), QStringList{"mystery/key"});
        QVERIFY(!s.contains(QStringLiteral("mystery/key")));

        const QNetworkProxy proxy = lumvarenProxy(s);
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(proxy.port(), 8443);

        const QSslConfiguration tls = lumvarenSslConfiguration(s);
        QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
        QVERIFY(tls.caCertificates().size() > QSslConfiguration::defaultConfiguration().caCertificates().size());
    }

    void environmentNamesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("env.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[core]\nsocket=/tmp/core.sock\n");
        f.close();
        qputenv(AppSettings::EnvironmentVariable, path.toUtf8());
        QCOMPARE(AppSettings::fromEnvironment().string(AppSettings::CoreSocket), QStringLiteral("/tmp/core.sock"));
        qunsetenv(AppSettings::EnvironmentVariable);
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
