// NetworkManager: the endpoint override's validation, the persisted seed,
// seeds and their endpoints, failure records and the bounded log.
#include "appsettings.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "networkmanager.h"
#include "preferences.h"
#include "storagekeys.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_networkmanager_ns {

class TestNetworkManager : public QObject
{
    Q_OBJECT

    MemoryPreferences *prefs = nullptr;

    static void useOverride(const QString &text)
    {
        AppSettings s;
        s.set(AppSettings::EndpointOverride, text);
        s.set(AppSettings::SeedTld, QStringLiteral("test"));
        AppSettings::setInstance(s);
    }

private slots:
    void init()
    {
        prefs = new MemoryPreferences;
        Preferences::setInstance(prefs);
        NetworkManager::instance().resetForTests();
        useOverride(QString());
    }

    void cleanup()
    {
        Preferences::setInstance(nullptr);
        delete prefs;
    }

    void overrideValidation_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("logged");
        const QString malformed = QStringLiteral("Rejected malformed Lumvaren API endpoint");
        const QString insecure =
            QStringLiteral("Rejected insecure Lumvaren API endpoint; HTTPS is required outside local debug development");
        QTest::newRow("bare host") << "https://api.example.com" << "https://api.example.com/v1" << "";
        QTest::newRow("trailing slash") << "https://api.example.com/" << "https://api.example.com/v1" << "";
        QTest::newRow("v1") << " https://api.example.com/v1 " << "https://api.example.com/v1" << "";
        QTest::newRow("v1 slash") << "https://api.example.com/v1/" << "https://api.example.com/v1" << "";
        QTest::newRow("other path") << "https://api.example.com/api" << "https://api.example.com/api/v1" << "";
        QTest::newRow("query") << "https://api.example.com/v1?token=SECRET-2" << "" << malformed;
        QTest::newRow("fragment") << "https://api.example.com/v1#x" << "" << malformed;
        QTest::newRow("user info") << "https://user:SECRET-1@api.example.com/v1" << "" << malformed;
        QTest::newRow("relative") << "/v1" << "" << malformed;
        QTest::newRow("http") << "http://api.example.com/v1" << "" << insecure;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/v1" << "" << insecure;
    }

    void overrideValidation()
    {
        QFETCH(QString, override);
        QFETCH(QString, endpoint);
        QFETCH(QString, logged);
        useOverride(override);
        LogCapture logs;
        NetworkManager &nm = NetworkManager::instance();
        QSignalSpy status(&nm, &NetworkManager::statusEvent);
        nm.initEndpoint();
        QCOMPARE(nm.endpointText(), endpoint);
        QCOMPARE(status.size(), 1);
        QVERIFY(status.first().first().value<NetworkStatus>()
                == (endpoint.isEmpty() ? NetworkStatus::offline : NetworkStatus::connected));
        QCOMPARE(nm.isUnavailable(), endpoint.isEmpty());
        if (!logged.isEmpty())
            QVERIFY(nm.logLines().last().endsWith(QStringLiteral("] ") + logged));
        for (const QString &line : logs.all())
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
    }

    void persistedSeed()
    {
        NetworkManager &nm = NetworkManager::instance();
        QSignalSpy status(&nm, &NetworkManager::statusEvent);
        nm.initialize(); // nothing persisted: no event, no endpoint (completes at once)
        QCOMPARE(status.size(), 0);
        QVERIFY(!nm.endpoint());

        const QString seed = QString::fromLatin1(QByteArray("seed-7").toBase64());
        prefs->setString(StorageKeys::apiEndpointEncoded(), seed);
        nm.setUnavailable(true);
        nm.initEndpoint();
        QCOMPARE(nm.endpointText(), QStringLiteral("https://api.seed-7.test/v1"));
        QCOMPARE(status.size(), 1);
        QVERIFY(nm.isUnavailable()); // kept as it was

        // A persisted label outside the pattern forms no endpoint.
        for (const QByteArray &bad : {QByteArray("odd_label"), QByteArray("x.evil.example")}) {
            prefs->setString(StorageKeys::apiEndpointEncoded(), QString::fromLatin1(bad.toBase64()));
            nm.setEndpoint(std::nullopt);
            nm.initEndpoint();
            QVERIFY(!nm.endpoint());
        }
        QCOMPARE(status.size(), 1);
    }

    void seeds_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("endpoint");
        auto b64 = [](const char *label) { return QString::fromLatin1(QByteArray(label).toBase64()); };
        QTest::newRow("label") << b64("seed-1") << true << "https://api.seed-1.test/v1";
        QTest::newRow("63 chars") << b64(QByteArray(63, 'a').constData()) << true
                                  << QStringLiteral("https://api.%1.test/v1").arg(QString(63, QLatin1Char('a')));
        QTest::newRow("64 chars") << b64(QByteArray(64, 'a').constData()) << false << "";
        QTest::newRow("moves the host") << b64("evil.example.com/x?") << false << "";
        QTest::newRow("at sign") << b64("user@evil") << false << "";
        QTest::newRow("trailing newline") << b64("seed-1\n") << false << "";
        QTest::newRow("no padding") << QStringLiteral("c2VlZC0x") << true << "https://api.seed-1.test/v1";
        QTest::newRow("missing padding") << QStringLiteral("c2VlZA") << false << "";
        QTest::newRow("not base64") << QStringLiteral("!!!!") << false << "";
        QTest::newRow("not utf-8") << QString::fromLatin1(QByteArray("\xff\xfe").toBase64()) << false << "";
        QTest::newRow("empty") << QString() << false << "";
    }

    void seeds()
    {
        QFETCH(QString, seed);
        QFETCH(bool, valid);
        QFETCH(QString, endpoint);
        QCOMPARE(NetworkManager::isValidSeed(seed), valid);
        // Whatever decodes yields a URL built from parts: a label that would
        // move the host or the path yields none.
        QCOMPARE(NetworkManager::endpointForSeed(seed).value_or(QString()), endpoint);
    }

    void saveEndpointPersistsTheSeed()
    {
        NetworkManager &nm = NetworkManager::instance();
        QSignalSpy status(&nm, &NetworkManager::statusEvent);
        [](NetworkManager *m) -> QCoro::Task<> {
            co_await m->saveEndpoint(QStringLiteral("c2VlZC0x"), QStringLiteral("https://api.seed-1.test/v1"));
        }(&nm);
        QCOMPARE(prefs->getString(StorageKeys::apiEndpointEncoded()), QStringLiteral("c2VlZC0x"));
        QCOMPARE(nm.endpointText(), QStringLiteral("https://api.seed-1.test/v1"));
        QCOMPARE(status.size(), 0);
    }

    void failureRecordLeavesTheState()
    {
        NetworkManager &nm = NetworkManager::instance();
        nm.publishStatus(NetworkStatus::connected);
        nm.recordFailure(DiscoveryFailureReason::noNetwork, QStringLiteral("Connection refused"));
        QCOMPARE(nm.statusName(), QStringLiteral("connected"));
        QVERIFY(!nm.isUnavailable());
        QCOMPARE(nm.lastFailureText(),
                 QStringLiteral("DiscoveryFailure(reason: DiscoveryFailureReason.noNetwork, detail: Connection refused)"));
        QVERIFY(nm.logLines().last().endsWith(
            QStringLiteral("] API call failure recorded: DiscoveryFailureReason.noNetwork - Connection refused")));
        nm.recordFailure(DiscoveryFailureReason::unknown, std::nullopt);
        QCOMPARE(nm.lastFailureText(), QStringLiteral("DiscoveryFailure(reason: DiscoveryFailureReason.unknown, detail: null)"));
    }

    void logKeepsTheNewest500()
    {
        FakeClock clock(UtcTime::fromUtcFields(2026, 3, 1, 9, 30, 15) + std::chrono::microseconds(123000));
        NetworkManager &nm = NetworkManager::instance();
        for (int i = 1; i <= 1234; ++i)
            nm.log(QStringLiteral("line %1").arg(i));
        const QStringList lines = nm.logLines();
        QCOMPARE(lines.size(), 500);
        QVERIFY(lines.first().endsWith(QStringLiteral("] line 735")));
        QVERIFY(lines.last().endsWith(QStringLiteral("] line 1234")));
        QCOMPARE(nm.logModel()->rowCount(), 500);
        // "[yyyy-MM-dd HH:mm:ss.zzz] " in local time; microseconds only when set
        const QRegularExpression stamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.123\] line)"));
        QVERIFY2(stamp.match(lines.last()).hasMatch(), qPrintable(lines.last()));
        clock.advance(std::chrono::milliseconds(0));
        clock.setWall(UtcTime::fromUtcFields(2026, 3, 1, 9, 30, 15) + std::chrono::microseconds(123456));
        QVERIFY(NetworkManager::logLine(QStringLiteral("x")).contains(QStringLiteral(".123456] x")));
        nm.clearLog();
        QCOMPARE(nm.logModel()->rowCount(), 0);
    }
};

} // namespace tst_networkmanager_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_networkmanager_ns::TestNetworkManager)
#include "tst_networkmanager.moc"
