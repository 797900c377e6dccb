#include "appsettings.h"
#include "logcapture.h"
#include "testmain.h"
#include "testpaths.h"
#include "tls.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_appsettings_ns {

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
        QVERIFY(lumvarenSslConfiguration(s).caCertificates().size() > 1);
        QVERIFY(!s.contains(QStringLiteral("mystery/key")));

        const QNetworkProxy proxy = lumvarenProxy(s);
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(proxy.port(), 8443);

    }

    // The extra CA is trusted besides the system's roots, not instead of them
    // (a backend on a public CA stays reachable with a test CA set).
    void extraCaAddsToTheSystemRoots()
    {
        AppSettings s;
        s.set(AppSettings::ExtraCaFile, TestPaths::caFile());
        const QSslConfiguration tls = lumvarenSslConfiguration(s);
        QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
        const QList<QSslCertificate> trusted = tls.caCertificates();
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        QVERIFY2(!system.isEmpty(), "this machine has no system roots to check against");
        for (const QSslCertificate &root : system)
            QVERIFY(trusted.contains(root));
        for (const QSslCertificate &extra : QSslCertificate::fromPath(TestPaths::caFile()))
            QVERIFY(trusted.contains(extra));
        const qsizetype roots = QSet<QSslCertificate>(system.begin(), system.end()).size();
        QCOMPARE(trusted.size(), roots + 1);

        // Without the extra CA the roots are still listed: nothing is left
        // to a first handshake to load.
        AppSettings none;
        QCOMPARE(lumvarenSslConfiguration(none).caCertificates(), trusted.mid(0, roots));
    }

    // Text keys keep their whole text; list keys split at commas.
    void valuesKeepTheirText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const QString hint = AppSettings::PromoHint;
        const QString seeds = AppSettings::FallbackSeeds;
        QTest::newRow("comma") << QByteArray("[payment]\npromo_hint=Save 10%, today only") << hint
                               << QVariant(QStringLiteral("Save 10%, today only"));
        QTest::newRow("semicolon and hash") << QByteArray("[payment]\npromo_hint=A; B # C") << hint
                                            << QVariant(QStringLiteral("A; B # C"));
        QTest::newRow("blanks around") << QByteArray("[payment]\n  promo_hint =  Save  \r\n") << hint
                                       << QVariant(QStringLiteral("Save"));
        QTest::newRow("quoted") << QByteArray("[payment]\npromo_hint=\" Save, \\\"now\\\"\\\\ \"") << hint << QVariant(QStringLiteral(" Save, \"now\"\\ "));
        QTest::newRow("quotes inside") << QByteArray("[payment]\npromo_hint=Say \"hi\", then go") << hint << QVariant(QStringLiteral("Say \"hi\", then go"));
        QTest::newRow("empty text") << QByteArray("[payment]\npromo_hint=") << hint << QVariant(QString());
        QTest::newRow("UTF-8 after a BOM") << QByteArray("\xEF\xBB\xBF[payment]\npromo_hint=Économisez 10 €") << hint
                                           << QVariant(QStringLiteral("Économisez 10 €"));
        QTest::newRow("list") << QByteArray("[discovery]\nfallback_seeds=a.test, b.test ,,c.test") << seeds
                              << QVariant(QStringList{"a.test", "b.test", "c.test"});
        QTest::newRow("list of one") << QByteArray("[discovery]\nfallback_seeds=a.test") << seeds
                                     << QVariant(QStringList{"a.test"});
        QTest::newRow("empty list") << QByteArray("[discovery]\nfallback_seeds=") << seeds << QVariant(QStringList());
        QTest::newRow("quoted list item") << QByteArray("[discovery]\nfallback_seeds=\"a, b\", c") << seeds << QVariant(QStringList{"a, b", "c"});
        QTest::newRow("comment line") << QByteArray("[payment]\n; promo_hint=no\n# promo_hint=no\npromo_hint=yes") << hint
                                      << QVariant(QStringLiteral("yes"));
    }
    void valuesKeepTheirText()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const AppSettings s = AppSettings::fromIniText(line, QStringLiteral("test.ini"));
        QCOMPARE(s.value(key), value);
        QVERIFY(s.unknownKeys().isEmpty());
    }

    // An endpoint override that could leak a secret or go out in clear is
    // refused; nothing of it but the reason reaches the log.
    void endpointOverrideIsChecked_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.lumvaren.test/v1" << true;
        QTest::newRow("https with a port") << "https://api.lumvaren.test:8443/v1" << true;
        QTest::newRow("user info") << "https://user:SECRET-1@api.lumvaren.test/v1" << false;
        QTest::newRow("password only") << "https://:SECRET-1@api.lumvaren.test/v1" << false;
        QTest::newRow("query") << "https://api.lumvaren.test/v1?token=SECRET-2" << false;
        QTest::newRow("both") << "https://user:SECRET-1@host.test/v1?token=SECRET-2" << false;
        QTest::newRow("fragment") << "https://api.lumvaren.test/v1#SECRET-3" << false;
        QTest::newRow("http") << "http://api.lumvaren.test/v1" << false;
        QTest::newRow("no host") << "https:///v1" << false;
        QTest::newRow("not a URL") << "SECRET-4 and more" << false;
    }
    void endpointOverrideIsChecked()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        LogCapture log;
        const AppSettings s = AppSettings::fromIniText("[backend]\nendpoint_override=" + url.toUtf8(), QStringLiteral("t.ini"));
        QCOMPARE(s.string(AppSettings::EndpointOverride), accepted ? url : QString());
        const QString logged = log.all().join(QLatin1Char('\n'));
        QVERIFY2(!logged.contains(QLatin1String("SECRET")), qPrintable(logged));
        QCOMPARE(logged.contains(QLatin1String("endpoint override refused")), !accepted);
        QCOMPARE(AppSettings::addressForLog(QUrl(QStringLiteral("https://u:SECRET-1@h.test/v1?t=SECRET-2#SECRET-3"))),
                 QStringLiteral("https://h.test/v1"));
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

} // namespace tst_appsettings_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_appsettings_ns::TestAppSettings)
#include "tst_appsettings.moc"
