// The node selection supervisor on the fake clock: failure counting and the
// 24 h breaker (also across a restart), levels, the start preparation's
// reasons and log line, selection triggers, network generations, another
// VPN in the path, the pre-start wait and the timed probe.
#include "connectivitywatcher.h"
#include "nodeselectionenv.h"
#include "testmain.h"

#include <QTest>

namespace tst_nodeselection_ns {

using namespace std::chrono_literals;

namespace {

// The block after a failed start still holds at exactly 120 s (the "failed" row of reasons()
// checks that), so 121 s is the first whole second past it.
constexpr std::chrono::milliseconds kPastRetryBlock = 121s;

// Stands in for the platform's connectivity monitor in the production hooks test. What it answers,
// and whether it fails, can be switched between calls.
class ScriptedConnectivity final : public ConnectivityMonitor
{
public:
    QList<ConnectivityKind> kinds{ConnectivityKind::wifi};
    bool fails = false;
    // The throw happens inside a coroutine, so it does not leave this call directly: it is kept in
    // the task and comes out where the task is awaited.
    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override
    {
        if (fails)
            throw std::runtime_error("cannot tell");
        QList<ConnectivityKind> current = kinds;
        co_return current;
    }
    // The list is stored before the signal goes out, because the signal carries no list and a
    // listener that asks back at once must get the new one.
    void change(QList<ConnectivityKind> k)
    {
        kinds = std::move(k);
        emit connectivityChanged();
    }
};

// One start of the tunnel after a preparation, as the core reports it:
// H fails after STARTING (hard), S fails before it (soft), R comes up
// reordered, U comes up with a preparation that did not reorder.
void attempt(SelectionEnv &env, QChar kind)
{
    // Without this step a failure from the previous attempt would make the preparation answer
    // retry-after-failed-start, and the start would not count as reordered.
    env.advance(kPastRetryBlock);
    // "n1" is a node and not a group, so a preparation with it as entry ends with
    // entry-not-a-group. That is how kind U gets a start that was not reordered.
    const QString prepared = env.prepare(kind == u'U' ? std::optional<QString>(QStringLiteral("n1")) : std::nullopt);
    // Only a warning, since this helper is no test function itself. It explains a wrong count
    // later on: a start that was not reordered is treated differently by the supervisor.
    if (kind != u'U' && !env.lastConnectLine().startsWith(QStringLiteral("reordered=true")))
        qWarning("not reordered: %s", qPrintable(env.lastConnectLine()));
    // The flag is true for a state that another one follows within the same start or stop, and
    // false for the one it settles in.
    env.tunnel.set(QStringLiteral("STOPPED"), true);
    if (kind == u'H') {
        env.tunnel.set(QStringLiteral("STARTING"), true);
        env.tunnel.set(QStringLiteral("STOPPED"), false);
    } else if (kind == u'S') {
        // No STARTING comes before this, which is the whole difference between a soft failure and
        // a hard one.
        env.tunnel.set(QStringLiteral("INVALID"), false);
    } else {
        env.tunnel.set(QStringLiteral("STARTING"), true);
        env.tunnel.set(QStringLiteral("STARTED"), false);
        env.advance(10s);
        env.tunnel.set(QStringLiteral("STOPPING"), true);
        env.tunnel.set(QStringLiteral("STOPPED"), false);
    }
    // Callers build on these 2 s: breaker() subtracts them to find the moment of the failure, and
    // the "failed" setup adds 118 s to them to land on 120 s.
    env.advance(2s); // the tunnel-down probes
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Apart from the production hooks test, each test builds its own SelectionEnv, so clock,
// preferences, log and probe results start afresh. The usual order is to set answers and hooks
// first and call bind() after that, because binding starts the app-open probes with whatever is
// set by then.
class TestNodeSelection : public QObject
{
    Q_OBJECT
private slots:
    // One letter per start, as attempt() takes them. Two hard or three soft failures open the
    // breaker, and opening it sets both counts back to 0, which is why the open rows expect 0 and
    // 0.
    void breaker_data()
    {
        QTest::addColumn<QString>("starts");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("hard");
        QTest::addColumn<int>("soft");
        QTest::newRow("two hard") << "HH" << true << 0 << 0;
        QTest::newRow("three soft") << "SSS" << true << 0 << 0;
        QTest::newRow("one hard, one soft") << "HS" << false << 1 << 1;
        QTest::newRow("two soft") << "SS" << false << 0 << 2;
        // H makes one hard failure, U comes up but leaves the count at 1, and the second H makes
        // two: open. With R in the middle, as in the next row, the count falls to 0 and the last H
        // only brings it to 1.
        QTest::newRow("an unreordered success clears nothing") << "HUH" << true << 0 << 0;
        QTest::newRow("a reordered success clears the count") << "HRH" << false << 1 << 0;
        // Soft failures go 1, 2, then the hard one counts 1 on its own, then the third soft one
        // opens the breaker. The four failures are never added up, and the hard count is cleared
        // along with the soft one.
        QTest::newRow("soft then hard counts apart") << "SSHS" << true << 0 << 0;
    }

    void breaker()
    {
        QFETCH(QString, starts);
        QFETCH(bool, open);
        QFETCH(int, hard);
        QFETCH(int, soft);
        SelectionEnv env;
        env.bind();
        for (const QChar kind : starts)
            attempt(env, kind);
        QCOMPARE(env.selection->isBreakerOpen(), open);
        QCOMPARE(env.selection->hardFailures(), hard);
        QCOMPARE(env.selection->softFailures(), soft);
        // The end time is stored only while the breaker is open; a closed breaker leaves no value
        // behind, not even 0.
        const auto stored = env.prefs.getInt(StorageKeys::nodeSelectionBreakerUntilMs());
        QCOMPARE(stored.has_value(), open);
        if (open) {
            // Opened at the last failure, 2 s before now, for 24 h.
            const UtcTime expected = env.clock.wallNow() - 2s + 24h;
            QCOMPARE(*stored, expected.millisecondsSinceEpoch());
            QVERIFY(env.logs.contains(QStringLiteral("NodeSelection: breaker open: node selection off until ")));
        }
    }

    // The second selection object shares only the environment with the first, so the open breaker
    // can reach it through the stored end time alone.
    void theBreakerSurvivesARestartForADay()
    {
        SelectionEnv env;
        env.bind();
        attempt(env, u'H');
        attempt(env, u'H');
        QVERIFY(env.selection->isBreakerOpen());
        const QString text = env.settings.config;

        env.makeSelection(); // the app starts again
        env.bind();
        // Cleared after bind(), so the check below covers the 121 s of waiting and the
        // preparation.
        env.probes->calls.clear();
        env.advance(kPastRetryBlock);
        QCOMPARE(env.prepare(), text);
        // nodes=0 although the configuration has four: with the breaker open the answer is given
        // without a node count, and the text comes back unchanged.
        QCOMPARE(env.lastConnectLine(), QStringLiteral("reordered=false reason=breaker-open stage=0 promoted=0 failed-last=0 nodes=0"));
        QVERIFY(env.probes->calls.isEmpty()); // no probing while it is open

        // The breaker opened 123 s before this step (2 s in attempt(), 121 s above), so the clock
        // is now well past its 24 h.
        env.advance(24h);
        QVERIFY(!env.selection->isBreakerOpen());
        env.prepare();
        QVERIFY2(env.lastConnectLine().startsWith(QStringLiteral("reordered=true reason=ok")), qPrintable(env.lastConnectLine()));
    }

    // The level rises by one with each reordered start that comes up, and the log line shows it as
    // the stage. At stage 0 three nodes are promoted; at stage 2 none are, and only the failed
    // node is still moved to the end.
    void levelsRiseWithReorderedStartsAndFallBackAfterHalfAnHour()
    {
        SelectionEnv env;
        env.bind();
        QCOMPARE(env.selection->level(), 0);
        attempt(env, u'R');
        QCOMPARE(env.selection->level(), 1);
        attempt(env, u'R');
        QCOMPARE(env.selection->level(), 2);
        env.prepare();
        QCOMPARE(env.lastConnectLine(), QStringLiteral("reordered=true reason=ok stage=2 promoted=0 failed-last=1 nodes=4"));
        // This is not the exact edge: attempt() already let 12 s pass after STARTED, so the last
        // successful start is 1812 s old here.
        env.advance(1800s);
        env.prepare();
        QVERIFY2(env.lastConnectLine().contains(QStringLiteral(" stage=0 ")), qPrintable(env.lastConnectLine()));
        QCOMPARE(env.selection->level(), 0);

        attempt(env, u'U'); // not reordered, yet it came up
        // A start that comes up without reordering jumps straight from 0 to 2, where a reordered
        // one would have given 1. The "level2-all-ok" setup of reasons() relies on this.
        QCOMPARE(env.selection->level(), 2);
    }

    void theReorderedConfigurationListsReachableNodesFirst()
    {
        SelectionEnv env;
        env.bind();
        const QString prepared = env.prepare();
        QCOMPARE(env.lastConnectLine(), QStringLiteral("reordered=true reason=ok stage=0 promoted=3 failed-last=1 nodes=4"));
        // Groups are ranked as well as nodes: inside auto, whole groups change places, while US
        // and DE are each sorted within themselves.
        QCOMPARE(membersIn(prepared, QStringLiteral("auto")), (QStringList{"DE", "US"}));
        QCOMPARE(membersIn(prepared, QStringLiteral("US")), (QStringList{"n2", "n1"}));
        QCOMPARE(membersIn(prepared, QStringLiteral("DE")), (QStringList{"n3", "n4"}));
        QCOMPARE(membersIn(prepared, QStringLiteral("Proxy")), (QStringList{"auto", "US", "DE"}));
        // No configuration content in the log.
        QVERIFY(!env.logs.contains(QStringLiteral("SECRET-1")));
        QVERIFY(!env.logs.contains(QStringLiteral("n1.example")));
    }

    // The setup is either "text:" with the raw text to prepare, "json:" with JSON that gets
    // encoded first, or a keyword that reasons() acts on. An empty entry means that no entry is
    // passed. The whole log line is compared, so each row also pins the counters: nodes stays 0
    // when the preparation ends before the nodes are counted.
    void reasons_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("line");

        QTest::newRow("not attached") << "unbound" << "" << "reordered=false reason=not-attached stage=0 promoted=0 failed-last=0 nodes=0";
        QTest::newRow("breaker open") << "breaker" << "" << "reordered=false reason=breaker-open stage=0 promoted=0 failed-last=0 nodes=0";
        QTest::newRow("not base64") << "text:not base64!" << "" << "reordered=false reason=unparseable stage=0 promoted=0 failed-last=0 nodes=0";
        // Valid base64 and valid JSON, but the top level is no object, which counts as unparseable
        // too.
        QTest::newRow("a list") << "json:[1,2]" << "" << "reordered=false reason=unparseable stage=0 promoted=0 failed-last=0 nodes=0";
        QTest::newRow("no nodes") << R"(json:{"outbounds":[{"type":"direct","tag":"d"}]})" << ""
                                  << "reordered=false reason=no-nodes stage=0 promoted=0 failed-last=0 nodes=0";
        // The ALPN list holds a number where text belongs. The fault must end as reason=error with
        // the text handed back, and not as an exception in the caller.
        QTest::newRow("an ALPN fault") << R"(json:{"outbounds":[{"type":"trojan","tag":"a","server":"h","server_port":1,"tls":{"alpn":[1]}}]})"
                                       << "" << "reordered=false reason=error stage=0 promoted=0 failed-last=0 nodes=0";
        QTest::newRow("right after a failed start") << "failed" << "" << "reordered=false reason=retry-after-failed-start stage=0 promoted=0 failed-last=0 nodes=4";
        QTest::newRow("another VPN") << "vpn" << "" << "reordered=false reason=vpn-in-path stage=0 promoted=0 failed-last=0 nodes=4";
        QTest::newRow("entry is a node") << "" << "n1" << "reordered=false reason=entry-not-a-group stage=0 promoted=0 failed-last=0 nodes=4";
        QTest::newRow("entry locked") << "blocked" << "US" << "reordered=false reason=entry-locked stage=0 promoted=0 failed-last=0 nodes=4";
        // The only member of auto does not exist in the configuration. Node "a" is counted, hence
        // nodes=1, but no group leads to it, so there is nothing to rank.
        QTest::newRow("no candidates") << R"(json:{"outbounds":[{"type":"urltest","tag":"auto","outbounds":["ghost"]},{"type":"trojan","tag":"a","server":"h","server_port":1}]})"
                                       << "" << "reordered=false reason=no-candidates stage=0 promoted=0 failed-last=0 nodes=1";
        QTest::newRow("nothing reachable") << "all-fail" << "" << "reordered=false reason=nothing-reachable stage=0 promoted=0 failed-last=0 nodes=4";
        // Stage 2 promotes nothing and only moves failed nodes back; with four good answers there
        // are none. At stage 0, in the next row, a ranking is made but gives the order already
        // there.
        QTest::newRow("nothing to reorder") << "level2-all-ok" << "" << "reordered=false reason=nothing-to-reorder stage=2 promoted=0 failed-last=0 nodes=4";
        QTest::newRow("order unchanged") << "in-order" << "" << "reordered=false reason=order-unchanged stage=0 promoted=0 failed-last=0 nodes=4";
        QTest::newRow("a copy that would add a fault") << "declined" << "" << "reordered=false reason=filter-declined stage=0 promoted=0 failed-last=0 nodes=1";
        QTest::newRow("reordered") << "" << "" << "reordered=true reason=ok stage=0 promoted=3 failed-last=1 nodes=4";
    }

    // Applies the setup, prepares once and compares the log line. Blocked groups and probe results
    // are put in place before bind(), since the app-open run that it starts already uses them.
    void reasons()
    {
        QFETCH(QString, setup);
        QFETCH(QString, entry);
        QFETCH(QString, line);
        SelectionEnv env;
        // A "text:" or "json:" setup changes only what is passed to prepare(). The settings keep
        // the default configuration, so the app-open probes run as usual.
        QString text = env.settings.config;
        if (setup.startsWith(u"text:"))
            text = setup.mid(5);
        if (setup.startsWith(u"json:"))
            text = QString::fromLatin1(setup.mid(5).toUtf8().toBase64());
        if (setup == u"all-fail") {
            for (const QString s : {"n1", "n2", "n3", "n4"})
                env.probes->results.insert(s + QStringLiteral(".example"), refused());
        }
        // Answer times that rise in the order of the tags, so that ranking by speed has nothing to
        // move.
        if (setup == u"in-order" || setup == u"level2-all-ok") {
            env.probes->results.insert(QStringLiteral("n1.example"), okIn(5));
            env.probes->results.insert(QStringLiteral("n2.example"), okIn(6));
            env.probes->results.insert(QStringLiteral("n3.example"), okIn(70));
            env.probes->results.insert(QStringLiteral("n4.example"), okIn(80));
        }
        if (setup == u"declined") {
            // Reordering A would make the membership walk close its loop at
            // C instead of B: a fault the input did not have.
            env.blocked = {QStringLiteral("BB")};
            // A, B and C are auto, BB and CC. As given, the walk goes auto, BB, CC and back to BB,
            // closing at BB. With CC moved ahead of BB it goes auto, CC, BB and back to CC,
            // closing at CC.
            text = QString::fromLatin1(QByteArray(R"({"outbounds":[{"type":"urltest","tag":"auto","outbounds":["BB","CC"]},
                {"type":"selector","tag":"BB","outbounds":["CC"]},{"type":"selector","tag":"CC","outbounds":["BB","p"]},
                {"type":"trojan","tag":"p","server":"n3.example","server_port":443}]})").toBase64());
            // The settings need the same text, because the app-open run probes what the settings
            // hold, and p must have a result before the preparation can want to reorder.
            env.settings.config = text;
        }
        if (setup == u"blocked")
            env.blocked = {QStringLiteral("US")};
        if (setup != u"unbound")
            env.bind();
        // After the two failures the clock is moved past the retry block, so that the breaker is
        // the one reason left to refuse.
        if (setup == u"breaker") {
            attempt(env, u'H');
            attempt(env, u'H');
            env.advance(kPastRetryBlock);
        }
        if (setup == u"failed") {
            attempt(env, u'H');
            // 2 s from attempt() and 118 s here: at exactly 120 s the block must still hold.
            env.advance(118s); // exactly 120 s after the failure
        }
        if (setup == u"vpn")
            env.connectivity({QStringLiteral("wifi"), QStringLiteral("vpn")});
        // U brings the level from 0 to 2 in one start and leaves no failure behind.
        if (setup == u"level2-all-ok") {
            attempt(env, u'U');
            env.advance(kPastRetryBlock);
        }
        const QString prepared = env.prepare(entry.isEmpty() ? std::nullopt : std::optional<QString>(entry), text);
        QCOMPARE(env.lastConnectLine(), line);
        // A preparation that does not reorder must return the text it was given, character for
        // character, and not an encoded copy of the parsed form.
        if (!line.startsWith(u"reordered=true"))
            QCOMPARE(prepared, text);
    }

    // The block ends in two ways, by time or by the next start. This test is about the second: the
    // last preparation comes only some 34 s after the failure, far inside the 120 s, and still
    // reorders because a start was made in between.
    void aStartAfterTheRetryBlockForgetsTheFailure()
    {
        SelectionEnv env;
        env.bind();
        attempt(env, u'H');
        env.advance(30s);
        env.prepare();
        QVERIFY(env.lastConnectLine().contains(QStringLiteral("reason=retry-after-failed-start")));
        // That start is made: the failure is forgotten and the next one reorders.
        env.tunnel.set(QStringLiteral("STOPPED"), true);
        env.tunnel.set(QStringLiteral("STARTING"), true);
        env.tunnel.set(QStringLiteral("STARTED"), false);
        env.tunnel.set(QStringLiteral("STOPPED"), false);
        env.advance(2s);
        env.prepare();
        QVERIFY2(env.lastConnectLine().startsWith(QStringLiteral("reordered=true")), qPrintable(env.lastConnectLine()));
    }

    // Two gates stand before the app-open run: the settings must be loaded, and then the core must
    // say that the tunnel is down. Passing false leaves the first gate shut until loaded.open().
    void appOpenWaitsForTheSettingsAndTheCore()
    {
        SelectionEnv env(false);
        env.coreAnswer = QStringLiteral("STARTED");
        env.bind();
        QVERIFY(env.probes->calls.isEmpty());
        QCOMPARE(env.coreQueries, 0);

        env.settings.loaded.open();
        drainEvents();
        // The core says it is up: nothing is probed, and it is asked only once.
        QCOMPARE(env.coreQueries, 1);
        QVERIFY(env.probes->calls.isEmpty());
        // A real change of configuration, yet with the tunnel known to be up it must cause neither
        // a probe nor a second question to the core.
        env.settings.setConfig(ConfigText::encode(Json::parse(R"({"outbounds":[{"type":"trojan","tag":"x","server":"x.example","server_port":1}]})")));
        drainEvents();
        QCOMPARE(env.coreQueries, 1);
        QVERIFY(env.probes->calls.isEmpty());

        // A notification from the tunnel settles it.
        env.tunnel.set(QStringLiteral("STOPPED"), false);
        env.settings.setConfig(ConfigText::encode(testConfig()));
        drainEvents();
        QCOMPARE(env.probes->calls.size(), 4);
        QVERIFY(env.nodeLines().contains(QStringLiteral("NodeSelection: probing 4/4 nodes (config-changed)")));
        // The same text again, or an empty one, is no change.
        env.advance(61s);
        env.settings.setConfig(env.settings.config);
        env.settings.setConfig(QString());
        drainEvents();
        QCOMPARE(env.probes->calls.size(), 4);
    }

    void theChosenEntryIsProbedFirstAndRecentNodesAreNotProbedAgain()
    {
        SelectionEnv env;
        env.settings.zone = QStringLiteral("DE");
        env.bind();
        // With DE as the chosen zone its members n3 and n4 move to the front; the order within
        // each group stays.
        QCOMPARE(env.probes->calls, (QStringList{"n3", "n4", "n1", "n2"}));
        QVERIFY(env.nodeLines().contains(QStringLiteral("NodeSelection: probing 4/4 nodes (app-open)")));
        QCOMPARE(env.selection->recordCount(), 4);

        env.probes->calls.clear();
        // A record 59 s old still keeps its node from being probed. At exactly 60 s, after the
        // next step, all four are probed again.
        env.advance(59s);
        TaskWatch<> again(env.selection->trigger(QStringLiteral("manual")));
        drainEvents();
        QVERIFY(env.probes->calls.isEmpty());
        env.advance(1s);
        TaskWatch<> later(env.selection->trigger(QStringLiteral("manual")));
        drainEvents();
        QCOMPARE(env.probes->calls.size(), 4);
    }

    // A caller that arrives while a run is pending does not start a second one and cannot add
    // nodes to it. It only waits, at most 500 ms, for verdicts on its own candidates.
    void aTriggerDuringAPendingRunJoinsIt()
    {
        SelectionEnv env;
        // The app-open run waits in its connectivity check.
        auto gate = std::make_shared<Latch>();
        // The hooks are changed before a new selection is made from them, and bind() comes last so
        // that the app-open run meets the gate. The gate is a capture, which lives in the lambda
        // object and not in the coroutine, so that object must outlive the wait.
        NodeSelection::Hooks h = env.hooks();
        h.checkConnectivity = [gate]() -> QCoro::Task<std::optional<QStringList>> {
            co_await gate->wait();
            co_return QStringList{QStringLiteral("wifi")};
        };
        env.makeSelection(h);
        env.bind();
        // This node is not in the configuration, so a call for it could only come from the joiner.
        const ProbeNode extra{QStringLiteral("extra"), QStringLiteral("extra.example"), 443, std::nullopt, {}, 99, {}};
        TaskWatch<> joined(env.selection->probeBeforeStart(*ConfigText::decode(env.settings.config), {extra}));
        drainEvents();
        gate->open();
        drainEvents();
        QVERIFY(!joined.done()); // its candidate has no verdict: the wait runs out
        env.advance(500ms);
        QVERIFY(joined.done());
        QCOMPARE(env.probes->calls, (QStringList{"n1", "n2", "n3", "n4"})); // the joiner's candidate was dropped
    }

    // A new trigger restarts the 1500 ms wait and replaces the reason. The network change would
    // have run at 1500 ms, but the second trigger at 1000 ms moves the run to 2500 ms, and the log
    // names only vpn-gone.
    void debouncedTriggersRunTheLastReasonOnce()
    {
        SelectionEnv env;
        env.bind();
        env.connectivity({QStringLiteral("wifi")}); // the first list only sets the baseline
        env.advance(5s);
        env.probes->calls.clear();
        const auto generation = env.selection->networkGeneration();
        env.connectivity({QStringLiteral("ethernet")});
        // The new generation and the dropped records do not wait for the debounce: old results are
        // void from the moment the network changes.
        QCOMPARE(env.selection->networkGeneration(), generation + 1);
        QCOMPARE(env.selection->recordCount(), 0);
        env.advance(1000ms);
        env.selection->debounceTrigger(QStringLiteral("vpn-gone"));
        env.advance(1499ms);
        QVERIFY(env.probes->calls.isEmpty());
        env.advance(1ms);
        QCOMPARE(env.probes->calls.size(), 4);
        const QStringList probing = env.nodeLines().filter(QStringLiteral("NodeSelection: probing"));
        QCOMPARE(probing.last(), QStringLiteral("NodeSelection: probing 4/4 nodes (vpn-gone)"));
        QCOMPARE(probing.filter(QStringLiteral("network-changed")).size(), 0);
    }

    // Four probes are held in flight while the network changes under them. When they answer, they
    // belong to the old generation: they must leave the in-flight count but write no record.
    void answersOfAnOldNetworkAreDropped()
    {
        SelectionEnv env;
        env.probes->hold = true;
        env.bind();
        env.connectivity({QStringLiteral("wifi")});
        QCOMPARE(env.selection->probesInFlight(), 4);
        env.connectivity({QStringLiteral("wifi"), QStringLiteral("ethernet")});
        env.probes->release.open();
        drainEvents();
        QCOMPARE(env.selection->recordCount(), 0);
        QCOMPARE(env.selection->probesInFlight(), 0);
    }

    // A connection of kind "other" counts as a VPN just as "vpn" does. Its arrival cancels running
    // probes and its departure starts a new run after the 1500 ms debounce.
    void anotherVpnStopsProbingUntilItGoes()
    {
        SelectionEnv env;
        env.probes->hold = true;
        env.bind();
        env.connectivity({QStringLiteral("wifi")});
        QCOMPARE(env.pool.running(), 4);
        env.connectivity({QStringLiteral("wifi"), QStringLiteral("other")});
        QVERIFY(env.selection->isVpnPresent());
        drainEvents();
        QCOMPARE(env.selection->probesInFlight(), 0); // the job was cancelled
        QCOMPARE(env.selection->networkGeneration(), 0u); // the set without vpn/other did not change
        env.probes->release.open();
        // Release lets go of the held probes, and clearing hold keeps the later run from getting
        // stuck in the same way.
        env.probes->hold = false;
        drainEvents();
        env.kinds = QStringList{QStringLiteral("wifi"), QStringLiteral("other")};
        env.prepare();
        QVERIFY(env.lastConnectLine().contains(QStringLiteral("reason=vpn-in-path")));

        env.probes->calls.clear();
        env.kinds = QStringList{QStringLiteral("wifi")};
        env.connectivity({QStringLiteral("wifi")});
        env.advance(1500ms);
        QCOMPARE(env.probes->calls.size(), 4);
        QVERIFY(env.nodeLines().contains(QStringLiteral("NodeSelection: probing 4/4 nodes (vpn-gone)")));
    }

    // Coming back to the app probes only records that are at least 450 s old, a longer limit than
    // the 60 s for a manual trigger. The first return at 300 s does nothing; the second, at 300 +
    // 150 = 450 s, probes all four.
    void resumingProbesOnlyStaleNodes()
    {
        SelectionEnv env;
        env.bind();
        env.selection->onAppLifecycle(NodeSelection::AppState::Hidden);
        env.advance(300s);
        env.probes->calls.clear();
        env.selection->onAppLifecycle(NodeSelection::AppState::Resumed);
        drainEvents();
        QVERIFY(env.probes->calls.isEmpty()); // 300 s < 450 s
        env.selection->onAppLifecycle(NodeSelection::AppState::Paused);
        env.advance(150s);
        env.selection->onAppLifecycle(NodeSelection::AppState::Inactive); // changes nothing
        env.selection->onAppLifecycle(NodeSelection::AppState::Resumed);
        drainEvents();
        QCOMPARE(env.probes->calls.size(), 4);
    }

    void theWallClockGoingBackDoesNotFreezeRecords()
    {
        SelectionEnv env;
        env.bind();
        env.probes->calls.clear();
        // The records now carry times an hour ahead, so their age is negative. Taken as "less than
        // 60 s" they would block probing until the clock had caught up.
        env.clock.setWall(env.clock.wallNow() - 3600s);
        TaskWatch<> run(env.selection->trigger(QStringLiteral("manual")));
        drainEvents();
        QCOMPARE(env.probes->calls.size(), 4); // records "from the future" are not fresh
        QCOMPARE(env.selection->freshProbeResults().size(), 4);
    }

    // The wait ends as soon as three candidates are ok or all of them have a verdict, and a
    // failure is a verdict too. The last row meets neither, with two ok, one failed and two held,
    // so it runs to the limit of 500 ms.
    void preStartWait_data()
    {
        // Each candidate answers "ok", "fail" or is "held" for a minute. The
        // configuration's n1 is held too, so that probes stay in flight.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("waitedMs");
        QTest::newRow("two candidates, both with a verdict") << QStringList{"ok", "fail"} << 0;
        QTest::newRow("five candidates, three ok") << QStringList{"ok", "held", "ok", "ok", "held"} << 0;
        QTest::newRow("five candidates, all with a verdict") << QStringList{"ok", "fail", "fail", "fail", "fail"} << 0;
        QTest::newRow("five candidates, too few in time") << QStringList{"ok", "ok", "held", "held", "fail"} << 500;
    }

    void preStartWait()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, waitedMs);
        SelectionEnv env;
        std::vector<ProbeNode> candidates;
        QHash<QString, QString> answerOf{{QStringLiteral("n1"), QStringLiteral("held")}};
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const QString tag = QStringLiteral("c%1").arg(i);
            answerOf.insert(tag, answers[i]);
            candidates.push_back(ProbeNode{tag, tag + QStringLiteral(".test"), 443, std::nullopt, {}, 0, {}});
        }
        NodeSelection::Hooks h = env.hooks();
        // Replaces the prober: it looks up the answer by tag, and nodes without an entry, such as
        // n2 to n4, are ok. The held ones sleep on the fake clock, so the minute passes only when
        // the test advances it.
        h.probe = [answerOf](ProbeNode node, AbortSignalPtr) -> QCoro::Task<ProbeResult> {
            const QString answer = answerOf.value(node.tag, QStringLiteral("ok"));
            if (answer == u"held")
                co_await Async::delay(60s);
            co_return answer == u"fail" ? ProbeResult::tcpError() : okIn(5);
        };
        env.makeSelection(h);
        env.bind();
        // The held n1 answers only after 60 s, so at 120 s its record is exactly 60 s old and it,
        // too, is due for a new probe.
        env.advance(120s); // the app-open probes are in and older than the cooldown

        const auto start = env.clock.monotonicNow();
        TaskWatch<> wait(env.selection->probeBeforeStart(*ConfigText::decode(env.settings.config), candidates));
        QVERIFY(driveFakeClock(env.clock, [&] { return wait.done(); }, {2s}));
        QCOMPARE(int((env.clock.monotonicNow() - start).count()), waitedMs);
        // n1 is still being held. This shows that the wait ended by its own rule and not because
        // nothing was left in flight, which is the case of the next test.
        QVERIFY(env.selection->probesInFlight() > 0);
    }

    // The candidates are the very nodes just probed, so the call starts no probe and has nothing
    // to wait for. Not even one step of the fake clock may pass.
    void aWaitWithNothingInFlightEndsAtOnce()
    {
        SelectionEnv env;
        env.bind(); // every node has a fresh record now
        const auto graph = buildProbeGraphFromEncoded(env.settings.config);
        std::vector<ProbeNode> candidates(graph->nodes().begin(), graph->nodes().end());
        const auto start = env.clock.monotonicNow();
        TaskWatch<> wait(env.selection->probeBeforeStart(*ConfigText::decode(env.settings.config), candidates));
        QVERIFY(driveFakeClock(env.clock, [&] { return wait.done(); }, {2s}));
        QCOMPARE(env.clock.monotonicNow(), start);
    }

    // Checks the hooks that the app uses, without a selection: kinds become their names in the
    // same order, a monitor that throws gives an empty optional instead of an exception, and a
    // repeated list is not delivered twice.
    void theProductionHooksReadTheSharedMonitor()
    {
        ScriptedConnectivity monitor;
        ConnectivityWatcher::setInstance(&monitor);
        const NodeSelection::Hooks hooks = NodeSelection::Hooks::production();
        monitor.kinds = {ConnectivityKind::vpn, ConnectivityKind::ethernet};
        TaskWatch<std::optional<QStringList>> check(hooks.checkConnectivity());
        drainEvents();
        // The fallback "failed" turns an empty optional into a readable mismatch, where asking for
        // its value would throw.
        QCOMPARE(check.value()->value_or(QStringList{"failed"}), (QStringList{"vpn", "ethernet"}));
        monitor.fails = true;
        TaskWatch<std::optional<QStringList>> failed(hooks.checkConnectivity());
        drainEvents();
        QVERIFY(!failed.value()->has_value());
        monitor.fails = false;

        QList<QStringList> delivered;
        const auto unsubscribe = hooks.connectivityChanges([&](const QStringList &k) { delivered << k; });
        drainEvents();
        monitor.change({ConnectivityKind::vpn, ConnectivityKind::ethernet}); // the same list again
        drainEvents();
        monitor.change({ConnectivityKind::wifi});
        drainEvents();
        // Subscribing and the change to the same list lead to a single entry between them; only
        // wifi adds a second one.
        QCOMPARE(delivered, (QList<QStringList>{{"vpn", "ethernet"}, {"wifi"}}));
        unsubscribe();
        monitor.change({ConnectivityKind::none});
        drainEvents();
        QCOMPARE(delivered.size(), 2);
        // The shared pointer refers to a local object, so it is taken back before that object is
        // destroyed.
        ConnectivityWatcher::setInstance(nullptr);
    }

    // The limit itself still counts as in time: 12000 ms gives a normal result, and only more than
    // that is reported as aborted.
    void aProbeOverTwelveSecondsCountsAsAborted_data()
    {
        QTest::addColumn<int>("takesMs");
        QTest::addColumn<bool>("aborted");
        QTest::newRow("exactly 12 s") << 12000 << false;
        QTest::newRow("12.5 s") << 12500 << true;
    }

    void aProbeOverTwelveSecondsCountsAsAborted()
    {
        QFETCH(int, takesMs);
        QFETCH(bool, aborted);
        SelectionEnv env;
        env.probes->takes = std::chrono::milliseconds(takesMs);
        // The tag is of no matter here; the scripted results are keyed by the server name, so
        // n2.example picks the answer.
        const ProbeNode node{QStringLiteral("n"), QStringLiteral("n2.example"), 443, std::nullopt, {}, 0, {}};
        TaskWatch<ProbeResult> probe(env.selection->probeNodeTimed(node, std::make_shared<TaskAbortSignal>()));
        QVERIFY(runToCompletion(env.clock, probe));
        QCOMPARE(probe.value()->isAborted(), aborted);
    }
};

} // namespace tst_nodeselection_ns

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, or the test's slots
// would have no meta-object code.
LUMVAREN_TEST_GUILESS_MAIN(tst_nodeselection_ns::TestNodeSelection)
#include "tst_nodeselection.moc"
#include "moc_nodeselectionenv.cpp"
