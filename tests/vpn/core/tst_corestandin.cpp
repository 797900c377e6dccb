#include "coreconfigcheck.h"
#include "corestandincase.h"
#include "coresocket.h"
#include "fakeclock.h"
#include "peerprogram.h"
#include "testmain.h"
#include "testpaths.h"
#include "wireclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_corestandin_ns {

using namespace std::chrono_literals;

namespace {

// One connection carries both channels. The tests send "listen" and "cancel" on kStatus and the
// core's other methods on kCore.
const QString kCore = QString::fromLatin1(CoreWire::CallChannel);
const QString kStatus = QString::fromLatin1(CoreWire::StatusChannel);

// Json::parse throws on malformed text, so a typing mistake in an expected value ends the test and
// does not compare as null.
Json parsed(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

// Replaces what the file held. A short write counts as a failure, and the file is closed on
// return, so it can be read at once.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A configuration the stand-in runs: groups, nodes, an endpoint, DNS, rules
// nested two deep, a remote and a local rule set. The local one is read from
// "rules/ads.srs" under the stand-in's home.
Json goodConfig()
{
    return Json::parse(TestPaths::readFile(QStringLiteral(LUMVAREN_VPN_FIXTURES "/config-small.json")).toStdString());
}

// The stand-in's home with its rule-set folder and a few rule-set files.
bool makeCoreHome(const QString &home)
{
    // The length 11 is 3 letters, the byte 1 and 7 letters of payload. The other two files are
    // wrong on purpose: one begins with other characters, the other ends after three bytes. The
    // rows of configurationCheck_data() point at them.
    return QDir().mkpath(home + QStringLiteral("/rules"))
           && writeFile(home + QStringLiteral("/rules/ads.srs"), QByteArray("SRS\x01payload", 11))
           && writeFile(home + QStringLiteral("/rules/foreign.srs"), "XYZ1payload")
           && writeFile(home + QStringLiteral("/rules/short.srs"), "SRS");
}

} // namespace

class TestCoreStandIn : public QObject, public CoreStandInCase
{
    Q_OBJECT

    // Starts the stand-in with a scenario given as JSON text.
    bool start(const QByteArray &scenario)
    {
        QString why;
        const auto s = CoreScenario::fromText(scenario, &why);
        if (!s) {
            qWarning() << "scenario:" << why;
            return false;
        }
        // Set before listening, so the first client to connect already meets the scripted answers.
        m_core->setScenario(*s);
        if (!m_core->listen(socketPath(), &why)) {
            qWarning() << "listen:" << why;
            return false;
        }
        return true;
    }

    // The same with one of the ready-made scenario files.
    bool startFromFile(const char *name)
    {
        // A scenario file that cannot be opened gives false, like one that cannot be parsed, so
        // callers need one QVERIFY for both.
        QFile file(TestPaths::peerScenario(name));
        return file.open(QIODevice::ReadOnly) && start(file.readAll());
    }

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each test, so no row sees
    // scripted answers already used up by another.
    void init() { setUpStandIn(); }
    void cleanup() { tearDownStandIn(); }

    void answersFollowTheScenario_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QByteArray>("outcomes"); // one per call, in order

        // The outcomes are one JSON list whose length also sets how many calls are made:
        // "[false,true,true]" makes three. A list longer than the script therefore tests that the
        // last answer repeats.
        auto row = [](const char *name, const char *scenario, const QString &channel, const char *method,
                      const char *args, const char *outcomes) {
            QTest::newRow(name) << QByteArray(scenario) << channel << QString::fromLatin1(method)
                                << QByteArray(args) << QByteArray(outcomes);
        };
        // Scripts.
        row("permission: false then true, last repeats", R"({"methods":{"checkKorrinPermission":[false,true]}})",
            kCore, "checkKorrinPermission", "{}", "[false,true,true]");
        // A bare value works like a list of one: the second call gets true as well.
        row("request granted", R"({"methods":{"requestKorrinPermission":true}})",
            kCore, "requestKorrinPermission", "{}", "[true,true]");
        row("elevation enabled", R"({"methods":{"isUACEnabled":true}})", kCore, "isUACEnabled", "{}", "[true]");
        row("status texts, known or not", R"({"methods":{"getKorrinStatus":["STARTING","WEIRD"]}})",
            kCore, "getKorrinStatus", "{}", R"(["STARTING","WEIRD","WEIRD"])");
        // The long form with "value" is used to answer null, which is a real answer and differs
        // from a call that hangs.
        row("answered with nothing", R"({"methods":{"getKorrinStatus":{"value":null}}})",
            kCore, "getKorrinStatus", "{}", "[null]");
        // An error is compared by its code alone; the message "denied" is not part of the outcome.
        row("error, then a value", R"({"methods":{"checkKorrinPermission":[{"error":{"code":"failed","message":"denied"}},true]}})",
            kCore, "checkKorrinPermission", "{}", R"([{"error":"failed"},true])");
        row("start refused by script", R"({"methods":{"startKorrin":false}})",
            kCore, "startKorrin", R"({"config":"{}"})", "[false]");
        // In a listen script null means accepted, so the second attempt subscribes.
        row("listen refused, then accepted", R"({"listen":[{"error":{"code":"not_implemented"}},null]})",
            kStatus, "listen", "{}", R"([{"error":"not_implemented"},null])");
        // A small core's own answers.
        row("default permission", "{}", kCore, "checkKorrinPermission", "{}", "[true]");
        row("default elevation", "{}", kCore, "isUACEnabled", "{}", "[false]");
        row("default status", "{}", kCore, "getKorrinStatus", "{}", R"(["STOPPED"])");
        row("initial status", R"({"status":"INVALID"})", kCore, "getKorrinStatus", "{}", R"(["INVALID"])");
        row("no rule-set dir", "{}", kCore, "getRuleSetDir", "{}", "[null]");
        row("rule-set dir", R"({"ruleSetDir":"/var/lib/korrin/rules"})", kCore, "getRuleSetDir", "{}", R"(["/var/lib/korrin/rules"])");
        row("no log file", "{}", kCore, "getLogFilePath", "{}", "[null]");
        // The two rows differ on purpose: a complete request that cannot be met is answered false,
        // while one that lacks a tag is an error.
        row("select outbound while stopped", "{}", kCore, "selectOutbound", R"({"groupTag":"DomesticSplit","outboundTag":"Proxy"})", "[false]");
        row("select outbound without tags", "{}", kCore, "selectOutbound", R"({"groupTag":"DomesticSplit"})", R"([{"error":"bad_arguments"}])");
        row("start without config", "{}", kCore, "startKorrin", "{}", R"([{"error":"bad_arguments"}])");
        // The answer to a start says only that the request was taken. By default even unusable
        // text gets true; startChecksTheConfiguration() shows the verdict arriving later as a
        // status. The next row turns this into a plain refusal.
        row("start with a config that is not JSON", "{}", kCore, "startKorrin", R"({"config":"not json"})", "[true]");
        row("start with a config that is not JSON, refused", R"({"invalidConfig":"refuse"})", kCore, "startKorrin",
            R"({"config":"not json"})", "[false]");
        row("stop while stopped", "{}", kCore, "stopKorrin", "{}", "[false]");
        row("unknown method", "{}", kCore, "getVersion", "{}", R"([{"error":"not_implemented"}])");
        // The method is one the core knows, so the channel alone causes the error.
        row("unknown channel", "{}", QStringLiteral("com.tessary.lumvaren/other"), "checkKorrinPermission", "{}",
            R"([{"error":"not_implemented"}])");
    }

    void answersFollowTheScenario()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, outcomes);
        QVERIFY(start(scenario));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        const Json expected = parsed(outcomes);
        Json got = Json::array();
        // Each outcome is awaited before the next call goes out, so the answers are compared in
        // the order the script gives them.
        for (std::size_t i = 0; i < expected.size(); ++i)
            got.push_back(client.outcome(client.call(method, parsed(args), channel)));
        QCOMPARE_JSON(got, expected);
    }

    // A hung call gets nothing, ever, and holds up nothing behind it; a
    // delayed answer comes when the clock reaches it.
    void delayedAndHungAnswers()
    {
        QVERIFY(start(R"({"methods":{"stopKorrin":{"hang":true},
                                     "getLogFilePath":{"value":"/tmp/korrin.log","delayMs":500}}})"));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        // call() returns an id without waiting, which lets the test leave two calls open and ask
        // about each of them later.
        const quint64 hung = client.call(QStringLiteral("stopKorrin"));
        const quint64 delayed = client.call(QStringLiteral("getLogFilePath"));
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("getKorrinStatus")), "STOPPED");
        QCOMPARE(m_core->calledMethods(), (QStringList{"stopKorrin", "getLogFilePath", "getKorrinStatus"}));

        m_clock->advance(499ms);
        // A round trip at 499 ms: had the delayed answer been sent early, it would have arrived
        // ahead of this one, so the check below cannot pass merely by looking too soon.
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("checkKorrinPermission")), true);
        QVERIFY(!client.hasAnswer(delayed));
        m_clock->advance(1ms);
        QCOMPARE_JSON(client.outcome(delayed), "/tmp/korrin.log");

        m_clock->advance(24h);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("isUACEnabled")), false);
        QVERIFY(!client.hasAnswer(hung));
        // The hung call is not just a very long delay: no timer is left that could still answer
        // it.
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    void startAndStopReachListenersOnly()
    {
        const QString log = m_dir->filePath(QStringLiteral("korrin.log"));
        m_core->setLogFile(log);
        QVERIFY(start(R"({"start":{"delayMs":300},"stop":{"delayMs":200},
                          "listen":[{"error":{"code":"not_implemented"}},null]})"));
        WireClient refused, listener;
        QVERIFY(refused.connectTo(socketPath()));
        QVERIFY(listener.connectTo(socketPath()));
        QCOMPARE_JSON(refused.outcome(refused.call(QStringLiteral("listen"), Json::object(), kStatus)), (Json{{"error", "not_implemented"}}));
        QCOMPARE_JSON(listener.outcome(listener.call(QStringLiteral("listen"), Json::object(), kStatus)), nullptr);
        // The refused attempt must not count as a subscription.
        QCOMPARE(m_core->listenerCount(), 1);

        // This text is 64 bytes long, the number the first log line must give, and it holds a
        // secret to search the log for.
        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("startKorrin"), Json{{"config", R"({"outbounds":[{"tag":"n","type":"vless","password":"SECRET-1"}]})"}}), true);
        QVERIFY(listener.waitForStatuses(1));
        QCOMPARE(listener.statuses(), QStringList{"STARTING"});
        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("startKorrin"), Json{{"config", "{}"}}), false); // already starting
        // 299 ms and then 1 ms make up the 300 ms of the start, so the change is pinned to the
        // exact millisecond.
        m_clock->advance(299ms);
        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("getKorrinStatus")), "STARTING");
        m_clock->advance(1ms);
        QVERIFY(listener.waitForStatuses(2));
        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("getKorrinStatus")), "STARTED");

        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("stopKorrin")), true);
        // Brings the clock to 300 + 200 = 500 ms, the stamp expected on the last log line.
        m_clock->advance(200ms);
        QVERIFY(listener.waitForStatuses(4));
        QCOMPARE(listener.statuses(), (QStringList{"STARTING", "STARTED", "STOPPING", "STOPPED"}));

        // After cancel, nothing more arrives.
        QCOMPARE_JSON(listener.outcome(listener.call(QStringLiteral("cancel"), Json::object(), kStatus)), nullptr);
        m_core->setStatus(QStringLiteral("INVALID"));
        // Answers and statuses share the connection, so once this answer is here a status sent
        // before it would be here too. Only then does a count of 4 show that cancel worked.
        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("getKorrinStatus")), "INVALID");
        QCOMPARE(listener.statuses().size(), 4);
        QVERIFY(refused.statuses().isEmpty());

        // The core's log: stamped lines on the clock, no configuration content.
        QCOMPARE_JSON(listener.callAndWait(QStringLiteral("getLogFilePath")), log.toStdString());
        const QByteArray text = TestPaths::readFile(log);
        QVERIFY(!text.contains("SECRET-1"));
        const QList<QByteArray> lines = text.trimmed().split('\n');
        // On failure the whole log is printed, which helps more than a bare count when a line is
        // added or lost.
        QVERIFY2(lines.size() == 7, text.constData());
        QCOMPARE(lines.at(0), "2026-01-01T12:00:00.000000Z INFO start requested with a configuration of 64 bytes");
        QCOMPARE(lines.at(1), "2026-01-01T12:00:00.000000Z INFO status STARTING");
        // The stamps follow the fake clock, so they can be compared exactly: 300 ms after the
        // start request is .300000.
        QCOMPARE(lines.at(2), "2026-01-01T12:00:00.300000Z INFO status STARTED");
        QCOMPARE(lines.at(6), "2026-01-01T12:00:00.500000Z INFO status INVALID");
    }

    // Each accepted start takes the next transition: the first ends INVALID,
    // the second STARTED, the third sends nothing at all (a core that never
    // reports back).
    void eachStartHasItsOwnOutcome()
    {
        QVERIFY(startFromFile("core-start-outcomes.json"));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        // Subscribed before the first start, so that STARTING is not missed.
        QCOMPARE_JSON(client.outcome(client.call(QStringLiteral("listen"), Json::object(), kStatus)), nullptr);
        const Json config{{"config", "{}"}};

        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), config), true);
        m_clock->advance(300ms);
        // Two statuses for the one start: STARTING at once, then the scripted end.
        QVERIFY(client.waitForStatuses(2));
        QCOMPARE(client.statuses(), (QStringList{"STARTING", "INVALID"}));

        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), config), true); // INVALID counts as down
        m_clock->advance(300ms);
        QVERIFY(client.waitForStatuses(4));
        // No clock step follows: in this scenario both STOPPING and STOPPED arrive without delay.
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("stopKorrin")), true);
        QVERIFY(client.waitForStatuses(6));
        QCOMPARE(client.statuses(), (QStringList{"STARTING", "INVALID", "STARTING", "STARTED", "STOPPING", "STOPPED"}));

        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), config), true);
        // The third start was accepted with true, yet ten minutes later the status is unchanged
        // and no seventh status has come. A client that waits for STARTING needs a time limit of
        // its own.
        m_clock->advance(10min);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("getKorrinStatus")), "STOPPED");
        QCOMPARE(client.statuses().size(), 6);
    }

    // An error on the stream is only that: the listener stays subscribed and
    // later events still come.
    void streamErrorLeavesTheStreamOpen()
    {
        QVERIFY(startFromFile("core-stream-error.json"));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        m_clock->advance(1s); // nothing happens before someone listens
        // The events are timed from this call. One second has already passed on the clock, and the
        // first event still comes 100 ms from here.
        QCOMPARE_JSON(client.outcome(client.call(QStringLiteral("listen"), Json::object(), kStatus)), nullptr);
        m_clock->advance(99ms);
        // The round trip makes sure that an event sent too early would already be in the stream
        // when it is checked.
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("isUACEnabled")), false);
        QVERIFY(client.stream().isEmpty());
        m_clock->advance(1ms);
        QVERIFY(client.waitForStream(1));
        QCOMPARE(client.stream(), QStringList{"error:failed"});
        // The second event comes 200 ms after listening began, on the same subscription and with
        // no new listen call.
        m_clock->advance(100ms);
        QVERIFY(client.waitForStream(2));
        QCOMPARE(client.stream(), (QStringList{"error:failed", "STARTED"}));
        QCOMPARE(m_core->listenerCount(), 1);
    }

    // The end of the stream: the listener hears nothing more until it listens
    // again.
    void endOfStream()
    {
        QVERIFY(startFromFile("core-stream-end.json"));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        QCOMPARE_JSON(client.outcome(client.call(QStringLiteral("listen"), Json::object(), kStatus)), nullptr);
        m_clock->advance(100ms);
        QVERIFY(client.waitForStream(1));
        QCOMPARE(m_core->listenerCount(), 0);
        m_clock->advance(100ms);
        // The status did change at 200 ms and a call can read it, but the stream shows only the
        // end.
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("getKorrinStatus")), "STARTED");
        QCOMPARE(client.stream(), QStringList{"end"});

        QCOMPARE_JSON(client.outcome(client.call(QStringLiteral("listen"), Json::object(), kStatus)), nullptr);
        m_core->setStatus(QStringLiteral("STOPPED"));
        QVERIFY(client.waitForStream(2));
        // Listening again brings only what happens from then on: the STARTED missed in between is
        // not sent later.
        QCOMPARE(client.stream(), (QStringList{"end", "STOPPED"}));
    }

    // The core goes away on its own: every connection drops at a set time, or
    // one call is answered by a dropped connection.
    void spontaneousDrops()
    {
        QVERIFY(startFromFile("core-drops.json"));
        WireClient early;
        QVERIFY(early.connectTo(socketPath()));
        QCOMPARE_JSON(early.callAndWait(QStringLiteral("isUACEnabled")), false);
        m_clock->advance(999ms);
        QCOMPARE(m_core->clientCount(), 1);
        m_clock->advance(1ms);
        QVERIFY(early.waitForDisconnect());
        QCOMPARE(m_core->clientCount(), 0);

        // Made after the timed drop, so it counts only the drop that answers the call.
        QSignalSpy dropped(m_core.get(), &CoreStandIn::clientDropped);
        WireClient later;
        QVERIFY(later.connectTo(socketPath()));
        const quint64 stop = later.call(QStringLiteral("stopKorrin"));
        // This call will never be answered, so the test waits until it is recorded: the second
        // call, after isUACEnabled. Moving the clock before that would use up time the 50 ms delay
        // had not yet begun to count.
        QVERIFY(QTest::qWaitFor([&] { return m_core->calls().size() == 2; }, WireClient::kIoWaitMs));
        m_clock->advance(49ms);
        QCOMPARE(m_core->clientCount(), 1);
        m_clock->advance(1ms);
        QVERIFY(later.waitForDisconnect());
        // The connection ends in place of an answer, so the call stays open on the client's side.
        QVERIFY(!later.hasAnswer(stop));
        QCOMPARE(dropped.size(), 1);
        m_clock->advance(1h); // the timed drop came once
    }

    // The core's log grows while it runs, on its own beat and on cue.
    void logGrowsWhileRunning()
    {
        const QString log = m_dir->filePath(QStringLiteral("korrin.log"));
        m_core->setLogFile(log);
        QVERIFY(startFromFile("core-log-growth.json"));
        m_clock->advance(2s);
        QCOMPARE(TestPaths::readFile(log), "2026-01-01T12:00:01.000000Z INFO traffic tick 1\n"
                                           "2026-01-01T12:00:02.000000Z INFO traffic tick 2\n");
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), Json{{"config", "{}"}}), true);
        m_clock->advance(1h);
        const QList<QByteArray> lines = TestPaths::readFile(log).trimmed().split('\n');
        // Two ticks, three lines from the start, the cued line and one last tick make 7. An hour
        // would hold 3600 beats, so the scenario's limit of three ticks is what ends them.
        QCOMPARE(lines.size(), 7);
        // The cue is the start request at 2 s; its line follows half a second later, between two
        // beats.
        QCOMPARE(lines.at(5), "2026-01-01T12:00:02.500000Z INFO handshake with node-1 failed");
        QCOMPARE(lines.at(6), "2026-01-01T12:00:03.000000Z INFO traffic tick 3");
    }

    void callLogKeepsNoConfiguration()
    {
        const QString callLog = m_dir->filePath(QStringLiteral("calls.jsonl"));
        QVERIFY(m_core->setCallLogFile(callLog));
        QVERIFY(start("{}"));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        // The configuration needs a real selector with "direct-out" among its members, or the
        // switch at the end would be refused.
        const std::string config = R"({"outbounds":[{"type":"vless","tag":"n1","uuid":"SECRET-1","server":"node.test"},)"
                                   R"({"type":"direct","tag":"direct-out"},)"
                                   R"({"type":"selector","tag":"DomesticSplit","outbounds":["n1","direct-out"]}]})";
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("checkKorrinPermission")), true);
        // Puts a known gap between the calls: the first is recorded at 0 ms, the second at 800.
        m_clock->advance(800ms);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), Json{{"config", config}}), true);
        m_clock->advance(300ms); // started
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("selectOutbound"), Json{{"groupTag", "DomesticSplit"}, {"outboundTag", "direct-out"}}), true);

        const QByteArray text = TestPaths::readFile(callLog);
        QVERIFY(!text.contains("SECRET-1"));
        const QList<QByteArray> lines = text.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        // Worked out here from the text that was sent, so the recorded digest is checked against a
        // separate calculation.
        const std::string digest = QCryptographicHash::hash(QByteArray::fromStdString(config), QCryptographicHash::Sha256).toHex().toStdString();
        QCOMPARE_JSON(parsed(lines.at(0)), (Json{{"seq", 1}, {"atMs", 0}, {"channel", CoreWire::CallChannel}, {"method", "checkKorrinPermission"}, {"args", Json::object()}}));
        // Length and digest stand in for the text. They still tell whether two starts carried the
        // same configuration, without showing what was in it.
        QCOMPARE_JSON(parsed(lines.at(1)), (Json{{"seq", 2}, {"atMs", 800}, {"channel", CoreWire::CallChannel}, {"method", "startKorrin"},
                                            {"args", {{"config", {{"length", config.size()}, {"sha256", digest}}}}}}));
        QCOMPARE_JSON(parsed(lines.at(2)).at("args"), (Json{{"groupTag", "DomesticSplit"}, {"outboundTag", "direct-out"}}));

        // The same record in memory; the configuration itself only there.
        QCOMPARE(m_core->calls().size(), 3);
        QCOMPARE_JSON(m_core->calls().at(1).toJson(), parsed(lines.at(1)));
        // Tests that need the text itself must ask lastConfig(), since the recorded arguments hold
        // only its length and digest.
        QCOMPARE(m_core->lastConfig(), QString::fromStdString(config));
    }

    // The call log is readable by its user only and keeps no secret: every
    // member named like a configuration or a token, at any depth, becomes its
    // length and digest.
    void callLogIsPrivateAndRedactsAtAnyDepth()
    {
        const QString callLog = m_dir->filePath(QStringLiteral("calls.jsonl"));
        {
            // Opening an existing file does not change its permissions. The file is made readable
            // by others first, so the check below fails unless setCallLogFile() narrows them
            // itself.
            QFile earlier(callLog);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QVERIFY(earlier.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        QVERIFY(m_core->setCallLogFile(callLog));
        QVERIFY(start("{}"));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        // Each of the 28 rounds wraps the value in an object and a list, so the token ends up 57
        // levels down. Redaction that stops at some fixed depth would let it through.
        Json deep = Json{{"authToken", "SECRET-3"}};
        for (int i = 0; i < 28; ++i)
            deep = Json::array({Json{{"level", i}, {"inner", deep}}});
        // The names differ in case and in what surrounds the word: "sessionToken", "authToken" and
        // "ConfigText" must be caught, while the two tags stay readable.
        const Json args = {{"groupTag", "DomesticSplit"},
                           {"outboundTag", "Proxy"},
                           {"extra", {{"nodes", Json::array({Json{{"sessionToken", "SECRET-1"}}})}, {"ConfigText", "SECRET-2"}}},
                           {"deep", deep}};
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("selectOutbound"), args), false); // not started

        QFile file(callLog);
        // Masks out all but the group's and others' read and write bits; none of them may be left.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        const QByteArray text = TestPaths::readFile(callLog);
        QVERIFY2(!text.contains("SECRET-"), text.constData());
        // Only one call was made, so the whole file is one JSON line. The call is recorded
        // although it was refused.
        const Json recorded = parsed(text.trimmed()).at("args");
        QCOMPARE_JSON(recorded.at("groupTag"), "DomesticSplit");
        // "SECRET-1" has 8 characters.
        QCOMPARE_JSON(recorded.at("extra").at("nodes").at(0).at("sessionToken").at("length"), 8);
        QCOMPARE_JSON(recorded.at("extra").at("ConfigText").at("length"), 8);
        QCOMPARE_JSON(m_core->calls().first().args, recorded); // the same in memory
    }

    void badFrameDropsOnlyThatClient()
    {
        QVERIFY(start("{}"));
        QSignalSpy dropped(m_core.get(), &CoreStandIn::clientDropped);
        WireClient bad, good;
        QVERIFY(bad.connectTo(socketPath()));
        QVERIFY(good.connectTo(socketPath()));
        // A normal call first, so the later drop is due to the bad frame and not to a connection
        // that never worked.
        QCOMPARE_JSON(bad.callAndWait(QStringLiteral("checkKorrinPermission")), true);
        bad.sendRaw(QByteArray::fromHex("7fffffff") + "{");
        QVERIFY(bad.waitForDisconnect());
        QCOMPARE(dropped.size(), 1);
        QVERIFY(dropped.first().first().toString().contains(QStringLiteral("over the limit")));
        // The other connection, opened before the bad frame, still gets its answers.
        QCOMPARE_JSON(good.callAndWait(QStringLiteral("checkKorrinPermission")), true);
        QCOMPARE(m_core->clientCount(), 1);
    }

    void clientOfAnotherUserIsRefused()
    {
        QVERIFY(start("{}"));
        // Expecting the next user number makes the test's own connection look like another user's,
        // so no second account is needed.
        m_core->setExpectedPeerUid(CoreSocket::currentUid() + 1);
        QSignalSpy refused(m_core.get(), &CoreStandIn::clientRefused);
        WireClient client;
        // Connecting still succeeds. The refusal comes afterwards, as a closed connection, so a
        // client cannot take a successful connect as acceptance.
        QVERIFY(client.connectTo(socketPath()));
        const quint64 id = client.call(QStringLiteral("checkKorrinPermission"));
        QVERIFY(client.waitForDisconnect());
        QVERIFY(!client.hasAnswer(id));
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.first().first().toString().contains(QStringLiteral("runs as user %1").arg(CoreSocket::currentUid())));
        // The call was neither answered nor recorded.
        QVERIFY(m_core->calls().isEmpty());
    }

    void scenarioMistakesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("reason");
        // The reason is a fragment that the message must contain, most often the faulty member's
        // name, so the wording around it may change freely.
        QTest::newRow("not JSON") << QByteArray("{") << QStringLiteral("not JSON");
        QTest::newRow("not an object") << QByteArray("[]") << QStringLiteral("object");
        // Unknown members are refused, not skipped. Otherwise "method" for "methods" would
        // silently run a scenario with the default answers.
        QTest::newRow("misspelt member") << QByteArray(R"({"method":{}})") << QStringLiteral("unknown member \"method\"");
        QTest::newRow("misspelt method") << QByteArray(R"({"methods":{"checkPermission":true}})") << QStringLiteral("unknown method \"checkPermission\"");
        QTest::newRow("empty script") << QByteArray(R"({"methods":{"isUACEnabled":[]}})") << QStringLiteral("empty");
        // One answer does one thing: a value, an error, a hang or a drop. Two together are
        // ambiguous, and the same rule holds for events further down.
        QTest::newRow("value and hang") << QByteArray(R"({"methods":{"isUACEnabled":{"value":true,"hang":true}}})") << QStringLiteral("exactly one");
        QTest::newRow("unknown answer member") << QByteArray(R"({"methods":{"isUACEnabled":{"vaule":true}}})") << QStringLiteral("unknown member \"vaule\"");
        // A flag such as "hang" can only be switched on. False is refused, as it would leave an
        // answer that does nothing.
        QTest::newRow("hang false") << QByteArray(R"({"methods":{"stopKorrin":{"hang":false}}})") << QStringLiteral("must be true");
        QTest::newRow("error without code") << QByteArray(R"({"methods":{"stopKorrin":{"error":{"message":"x"}}}})") << QStringLiteral("code");
        QTest::newRow("negative delay") << QByteArray(R"({"methods":{"stopKorrin":{"value":true,"delayMs":-5}}})") << QStringLiteral("delayMs");
        QTest::newRow("start status not a text") << QByteArray(R"({"start":{"becomes":1}})") << QStringLiteral("becomes");
        QTest::newRow("no starts") << QByteArray(R"({"start":[]})") << QStringLiteral("empty");
        QTest::newRow("drop false") << QByteArray(R"({"methods":{"stopKorrin":{"drop":false}}})") << QStringLiteral("must be true");
        QTest::newRow("event with two actions") << QByteArray(R"({"events":[{"status":"STARTED","drop":true}]})") << QStringLiteral("exactly one");
        QTest::newRow("event after a typo") << QByteArray(R"({"events":[{"after":"startKorin","end":true}]})") << QStringLiteral("startKorin");
        QTest::newRow("events not a list") << QByteArray(R"({"events":{"end":true}})") << QStringLiteral("list");
        QTest::newRow("log growth without a beat") << QByteArray(R"({"logGrowth":{"line":"x"}})") << QStringLiteral("everyMs");
    }

    void scenarioMistakesAreRefused()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, reason);
        QString why;
        QVERIFY(!CoreScenario::fromText(scenario, &why));
        // It is not enough that the scenario fails: the message has to point at the right mistake,
        // and it is printed in full if it does not.
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // The configuration check, one fault at a time: each row changes one
    // member of a configuration the stand-in runs.
    void configurationCheck_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("reason"); // empty: runs

        // Pointer and value are texts: the pointer picks one member of the good configuration and
        // the value, itself JSON, replaces it. A text value therefore needs its own quotes, as in
        // "US".
        auto row = [](const char *name, const char *pointer, const char *value, const char *reason) {
            QTest::newRow(name) << QString::fromLatin1(pointer) << QByteArray(value) << QString::fromUtf8(reason);
        };
        row("runs as it is", "/ntp/enabled", "true", "");
        row("a selector's default that is a member", "/outbounds/0/default", R"("US")", "");
        row("unknown members pass", "/outbounds/4/flow", R"("x")", "");
        // In a JSON pointer "-" is the place after the last element, so this row appends an
        // outbound and replaces none.
        row("duplicate outbound tag", "/outbounds/-", R"({"type":"direct","tag":"us-01"})", "duplicate tag \"us-01\"");
        // Endpoints and outbounds share one set of tags, so a clash between the two lists is a
        // duplicate as well.
        row("endpoint tag clashes with a group", "/endpoints/0/tag", R"("US")", "duplicate tag \"US\"");
        // A pointer can set a member but not remove one, so the whole outbound is replaced by one
        // that lacks its type.
        row("outbound without a type", "/outbounds/5", R"({"tag":"direct-out"})", "needs a \"tag\" and a \"type\"");
        row("group member unknown", "/outbounds/2/outbounds/0", R"("us-99")", "member \"us-99\" is no outbound");
        row("group without members", "/outbounds/1/outbounds", "[]", "group \"auto\" has no members");
        row("group member not a text", "/outbounds/1/outbounds/0", "7", "a member is not a text");
        row("selector default not a member", "/outbounds/0/default", R"("JP")", "the default \"JP\" is not a member");
        row("detour unknown", "/outbounds/4/detour", R"("nowhere")", "\"detour\" names \"nowhere\"");
        // Here the fragment is the place and not the wording: the message must say which entry is
        // at fault. The rows for nested rules and DNS servers do the same.
        row("endpoint detour unknown", "/endpoints/0/detour", R"("nowhere")", "endpoints[0]");
        row("final unknown", "/route/final", R"("JP")", "route: \"final\" names \"JP\"");
        row("nested rule's outbound unknown", "/route/rules/1/rules/0/outbound", R"("JP")", "route.rules[1].rules[0]");
        row("DNS server detour unknown", "/dns/servers/0/detour", R"("JP")", "dns.servers[0]");
        row("NTP detour unknown", "/ntp/detour", R"("JP")", "ntp: \"detour\"");
        row("rule names a missing rule set", "/route/rules/0/rule_set/1", R"("ads-2")", "rule set \"ads-2\" does not exist");
        row("DNS rule names a missing rule set", "/dns/rules/0/rule_set", R"("none")", "dns.rules[0]: rule set \"none\"");
        row("duplicate rule set", "/route/rule_set/1/tag", R"("sites")", "duplicate rule set \"sites\"");
        row("remote rule set over http", "/route/rule_set/0/url", "\"http://rules.example/v1/sites.srs\"", "needs an https \"url\"");
        row("rule set download detour unknown", "/route/rule_set/0/download_detour", R"("JP")", "\"download_detour\" names \"JP\"");
        row("local rule set missing", "/route/rule_set/1/path", R"("rules/missing.srs")", "its local file is missing");
        row("local rule set of another kind", "/route/rule_set/1/path", R"("rules/foreign.srs")", "not a rule set");
        row("local rule set too short", "/route/rule_set/1/path", R"("rules/short.srs")", "not a rule set");
        row("cache file switch not a flag", "/experimental/cache_file/enabled", R"("yes")", "\"enabled\" must be true or false");
        // The whole list is swapped for an object, so the check must look at the kind of value
        // before it walks through the entries.
        row("outbounds not a list", "/outbounds", R"({"tag":"x"})", "\"outbounds\" must be a list");
    }

    void configurationCheck()
    {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(QString, reason);
        const QString home = m_dir->filePath(QStringLiteral("home"));
        QVERIFY(makeCoreHome(home));
        Json config = goodConfig();
        // This writes in place and creates a member that is not there. A misspelt pointer would
        // thus add an unknown member, which passes the check, and a row that expects a fault would
        // fail.
        config[Json::json_pointer(pointer.toStdString())] = parsed(value);
        const std::optional<QString> fault = CoreConfigCheck::check(config, home);
        // An empty reason means that the configuration must run; an unexpected fault is printed.
        if (reason.isEmpty()) {
            QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
            return;
        }
        QVERIFY(fault);
        QVERIFY2(fault->contains(reason), qPrintable(*fault));
        // A fault may quote tags such as "JP", but no text marked as secret.
        QVERIFY(!fault->contains(QLatin1String("SECRET")));
    }

    // Over the wire: a configuration the core would not run is logged (its
    // reason, none of its values) and ends INVALID, or is refused; a good one
    // runs, and only then can a selector of it be switched.
    void startChecksTheConfiguration()
    {
        const QString home = m_dir->filePath(QStringLiteral("home"));
        const QString log = m_dir->filePath(QStringLiteral("korrin.log"));
        m_core->setLogFile(log);
        // The configuration names its local rule set "rules/ads.srs", so this has to be the folder
        // in which makeCoreHome() puts that file.
        m_core->setRuleSetDir(home + QStringLiteral("/rules"));
        QVERIFY(start(R"({"start":{"delayMs":300}})"));
        QVERIFY(QFileInfo(home + QStringLiteral("/rules")).isDir()); // made when it began to listen
        QVERIFY(makeCoreHome(home));
        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        QCOMPARE_JSON(client.outcome(client.call(QStringLiteral("listen"), Json::object(), kStatus)), nullptr);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("getRuleSetDir")), (home + QStringLiteral("/rules")).toStdString());

        Json bad = goodConfig();
        // "JP" is not a member of the first group, the same fault as in one row of
        // configurationCheck_data().
        bad["outbounds"][0]["default"] = "JP";
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), Json{{"config", bad.dump()}}), true);
        QVERIFY(client.waitForStatuses(1));
        // The start was answered true, but INVALID comes straight away: no STARTING before it and
        // no step of the clock.
        QCOMPARE(client.statuses(), QStringList{"INVALID"});
        const QByteArray text = TestPaths::readFile(log);
        QVERIFY2(text.contains("ERROR config: group \"Proxy\": the default \"JP\" is not a member"), text.constData());
        QVERIFY(!text.contains("SECRET"));

        // Nothing is running after INVALID, so there is no selector to switch. The same request
        // succeeds further down, once the good configuration has started.
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("selectOutbound"),
                                         Json{{"groupTag", "DomesticSplit"}, {"outboundTag", "Proxy"}}), false);
        const Json good = goodConfig();
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("startKorrin"), Json{{"config", good.dump()}}), true);
        m_clock->advance(300ms);
        QVERIFY(client.waitForStatuses(3));
        QCOMPARE(client.statuses(), (QStringList{"INVALID", "STARTING", "STARTED"}));
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("selectOutbound"),
                                         Json{{"groupTag", "DomesticSplit"}, {"outboundTag", "Proxy"}}), true);
        QCOMPARE(m_core->selectedOutbound(QStringLiteral("DomesticSplit")), QStringLiteral("Proxy"));
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("selectOutbound"),
                                         Json{{"groupTag", "DomesticSplit"}, {"outboundTag", "us-01"}}), false);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("selectOutbound"),
                                         Json{{"groupTag", "US"}, {"outboundTag", "us-01"}}), false); // not a selector
        // Neither refused request may disturb the earlier choice.
        QCOMPARE(m_core->selectedOutbound(QStringLiteral("DomesticSplit")), QStringLiteral("Proxy"));
        QVERIFY(TestPaths::readFile(log).contains("INFO outbound Proxy selected in group DomesticSplit"));

        // Refused instead, when the scenario says so.
        QVERIFY(start(R"({"invalidConfig":"refuse"})"));
        WireClient second;
        QVERIFY(second.connectTo(socketPath()));
        QCOMPARE_JSON(second.callAndWait(QStringLiteral("startKorrin"), Json{{"config", bad.dump()}}), false);
        // A refusal leaves the status alone; only the other mode reports INVALID.
        QCOMPARE_JSON(second.callAndWait(QStringLiteral("getKorrinStatus")), "STOPPED");
    }

    // The executable as ./scripts/run starts it: scenario, log file and call
    // log from the command line, a ready line once it listens.
    void executableServesFromItsCommandLine()
    {
        const QString scenario = m_dir->filePath(QStringLiteral("scenario.json"));
        {
            // The inner block closes the file, so its content is on disk before the program reads
            // it.
            QFile f(scenario);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"methods":{"checkKorrinPermission":[false,true]},"logGrowth":{"everyMs":20,"count":4}})");
        }
        const QString callLog = m_dir->filePath(QStringLiteral("calls.jsonl"));
        const QString log = m_dir->filePath(QStringLiteral("korrin.log"));
        // The error output is kept because the last check looks for the reason in it.
        PeerProgram proc(PeerProgram::Peer::CoreStandIn, PeerProgram::Errors::Keep);
        proc.start({QStringLiteral("--socket"), socketPath(), QStringLiteral("--scenario"), scenario,
                    QStringLiteral("--log-file"), log, QStringLiteral("--call-log"), callLog});
        // The line names the socket and comes once the program listens. Connecting before it would
        // be a race with the program's start.
        QCOMPARE(proc.waitReady(), QStringLiteral("lumvaren-core-standin ready ") + socketPath());

        WireClient client;
        QVERIFY(client.connectTo(socketPath()));
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("checkKorrinPermission")), false);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("checkKorrinPermission")), true);
        QCOMPARE_JSON(client.callAndWait(QStringLiteral("getLogFilePath")), log.toStdString());
        // Three calls, three lines: a call is already in the file by the time its answer arrives.
        QCOMPARE(TestPaths::readFile(callLog).count('\n'), 3);
        // its log grows on the real clock while it runs
        QVERIFY(settle([&] { return TestPaths::readFile(log).count('\n') == 4; }));
        // The scenario asks for 4 lines, one every 20 ms, so this takes about 80 ms of real time.
        // With no text given, a line is numbered.
        QVERIFY(TestPaths::readFile(log).endsWith("INFO log line 4\n"));

        QVERIFY(proc.stop());

        // A scenario it cannot use stops it at once, with the reason.
        QFile(scenario).open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The scenario file has just been emptied, and an empty file is not JSON. The program must
        // end by itself with code 1; no ready line is awaited.
        proc.start({QStringLiteral("--scenario"), scenario});
        QCOMPARE(proc.waitEnded(), std::optional<int>(1));
        QVERIFY(proc.errorOutput().contains("not JSON"));
    }
};

} // namespace tst_corestandin_ns

// The class is declared in a .cpp file, so the moc output has to be included below it, where the
// full declaration is known.
LUMVAREN_TEST_GUILESS_MAIN(tst_corestandin_ns::TestCoreStandIn)
#include "tst_corestandin.moc"
