// Both peers as programs, the way app-level tests and ./scripts/run start
// them: scenario files for each, and installation settings beyond the
// peers' own.
#include "peerprocesses.h"
#include "settle.h"
#include "testhosts.h"
#include "testmain.h"
#include "testpaths.h"
#include "tls.h"
#include "wireclient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

namespace tst_peerprocesses_ns {

// Each test has its own temporary folder and its own PeerProcesses, so records and logs of one
// test do not reach another. The folder is declared before the peers and so is destroyed after
// them, as PeerProcesses requires.
class TestPeerProcesses : public QObject
{
    Q_OBJECT

    static QNetworkReply *get(QNetworkAccessManager &nam, const AppSettings &settings, const QString &url)
    {
        QNetworkRequest request{QUrl(url)};
        request.setSslConfiguration(lumvarenSslConfiguration(settings));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply *reply = nam.get(request);
        // Runs events until the reply is finished, so callers can check its error and body at
        // once. They own the reply and delete it.
        settle([reply] { return reply->isFinished(); });
        return reply;
    }

private slots:
    // Starts both peers with scenario files and extra settings, then checks each effect from
    // outside: the INI file as the app would load it, the backend over HTTPS, and the core over
    // its socket.
    void settingsAndScenarioFiles()
    {
        QTemporaryDir dir;
        const QString coreScenario = dir.filePath(QStringLiteral("core.json"));
        {
            // The inner block closes the file, which flushes it, before the core process is
            // started and reads it.
            QFile f(coreScenario);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Both values differ from what a core without a scenario does: the permission would be
            // true, and the log would not grow by itself.
            f.write(R"({"methods":{"checkKorrinPermission":false},"logGrowth":{"everyMs":20,"count":2,"line":"tick {n}"}})");
        }
        PeerProcesses peers(dir.path());
        PeerProcesses::Options options;
        options.backendScenarios = {TestPaths::peerScenario("discovery-hosts.json"), TestPaths::peerScenario("blocked-hosts.json")};
        options.coreScenario = coreScenario;
        const QStringList fallbacks{QStringLiteral("ZmFsbGJhY2sx"), QStringLiteral("ZmFsbGJhY2sy")};
        // The empty endpoint override replaces the value PeerProcesses sets itself.
        options.settings = {
            {QString::fromLatin1(AppSettings::EndpointOverride), QString()},
            {QString::fromLatin1(AppSettings::SeedTld), TestHosts::seedTld()},
            {QString::fromLatin1(AppSettings::FallbackSeeds), fallbacks},
            {QString::fromLatin1(AppSettings::SourceHosts), QStringList{TestHosts::traceHost(), TestHosts::signpostHost()}},
            {QString::fromLatin1(AppSettings::AccessValue), QStringLiteral("room-of-the-test")},
        };
        QString why;
        QVERIFY2(peers.start(options, &why), qPrintable(why));

        // The settings file holds the peers' settings and the extra ones.
        const AppSettings settings = AppSettings::fromIni(peers.settingsFile());
        // An unknown key here would mean that start() wrote a name AppSettings does not know.
        QVERIFY(settings.unknownKeys().isEmpty());
        QCOMPARE(settings.string(AppSettings::EndpointOverride), QString());
        // Not among the extra settings, so it keeps the peers' value although the override beside
        // it was emptied: the merge works key by key.
        QCOMPARE(settings.string(AppSettings::InitialEndpoint), PeerProcesses::endpoint());
        QCOMPARE(settings.string(AppSettings::SeedTld), QStringLiteral("test"));
        QCOMPARE(settings.list(AppSettings::FallbackSeeds), fallbacks);
        QCOMPARE(settings.list(AppSettings::SourceHosts), (QStringList{TestHosts::traceHost(), TestHosts::signpostHost()}));
        QCOMPARE(settings.string(AppSettings::AccessValue), QStringLiteral("room-of-the-test"));
        // The port is known only once the backend runs, so this also checks that it was read from
        // the ready line and reached the file.
        QCOMPARE(settings.string(AppSettings::Proxy), QStringLiteral("127.0.0.1:%1").arg(peers.backendProxyPort()));
        QCOMPARE(peers.settings().list(AppSettings::FallbackSeeds), fallbacks);

        // The backend follows both of its files: a seed host with its own
        // key answer, and one served the wrong name.
        QNetworkAccessManager nam;
        nam.setProxy(lumvarenProxy(settings));
        QNetworkReply *key = get(nam, settings, TestHosts::seedEndpoint(QStringLiteral("seed-0001")) + QStringLiteral("/ed25519.pub"));
        QCOMPARE(key->error(), QNetworkReply::NoError);
        QVERIFY(key->readAll().contains(R"("id":"key-1")"));
        delete key;
        QNetworkReply *wrong = get(nam, settings, TestHosts::seedEndpoint(QStringLiteral("seed-0003")) + QStringLiteral("/ping"));
        // The client trusts the test CA, but the certificate served is for another name, so the
        // request has to fail in the handshake, before an HTTP answer.
        QCOMPARE(wrong->error(), QNetworkReply::SslHandshakeFailedError);
        delete wrong;
        // The successful key request above must have left its host in the backend's record.
        QVERIFY(TestPaths::readFile(peers.backendRecordFile()).contains(R"("host":"api.seed-0001.test")"));

        // The core follows its file, and its log grows while it runs.
        WireClient core;
        QVERIFY(core.connectTo(peers.coreSocket()));
        QCOMPARE_JSON(core.callAndWait(QStringLiteral("checkKorrinPermission")), false);
        QVERIFY(settle([&] { return TestPaths::readFile(peers.coreLogFile()).count('\n') == 2; }));
        QVERIFY(TestPaths::readFile(peers.coreLogFile()).endsWith(" INFO tick 2\n"));
    }

    // Sends scenarios to a backend that is already running: first two it must refuse, then one it
    // must follow. The order matters, because the request in between shows that the refused ones
    // changed nothing.
    void scenarioAppliedToTheRunningBackend()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));
        QNetworkAccessManager nam;
        nam.setProxy(lumvarenProxy(peers.settings()));
        const QString ping = PeerProcesses::endpoint() + QStringLiteral("/ping");

        // What the backend cannot use is refused whole, with the reason.
        QVERIFY(!peers.applyBackendScenario(R"({"faults": {"GET /ping": {"stauts": 503}}})", &why));
        // The reason has to name the misspelt key, so that the author of a scenario can find it.
        QVERIFY2(why.contains(QLatin1String("stauts")), qPrintable(why));
        QVERIFY(!peers.applyBackendScenario("not json", &why));
        // The refused scenario aimed a 503 at this very path, so a normal answer shows that no
        // part of it was kept.
        QNetworkReply *fine = get(nam, peers.settings(), ping);
        QCOMPARE(fine->error(), QNetworkReply::NoError);
        delete fine;

        // A fault applied while it runs answers the next request.
        QVERIFY2(peers.applyBackendScenario(R"({"faults": {"GET /ping": {"status": 503, "times": 1}}})", &why), qPrintable(why));
        // With "times" at 1 the fault is used up by this request: it gets the 503, and the next
        // one to the same path succeeds again.
        QNetworkReply *refused = get(nam, peers.settings(), ping);
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
        delete refused;
        QNetworkReply *again = get(nam, peers.settings(), ping);
        QCOMPARE(again->error(), QNetworkReply::NoError);
        delete again;
    }

    // The key ends in "tdl" instead of "tld". start() compares keys with the known settings before
    // it launches a peer, so this test runs no programs and checks only the refusal and that the
    // reason names the key.
    void unknownSettingIsRefused()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        PeerProcesses::Options options;
        options.settings = {{QStringLiteral("discovery/seed_tdl"), QStringLiteral("test")}};
        QString why;
        QVERIFY(!peers.start(options, &why));
        QVERIFY2(why.contains(QLatin1String("discovery/seed_tdl")), qPrintable(why));
    }
};

} // namespace tst_peerprocesses_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_peerprocesses_ns::TestPeerProcesses)
#include "tst_peerprocesses.moc"
