// The node prober on loopback: a TCP-only probe, a closed port, a verified
// TLS handshake where the server sees the name and ALPN offered, a
// wrong-name certificate, a silent TLS server timing out, an abort in the
// middle of the handshake leaving nothing open; and the race helper itself.
#include "appsettings.h"
#include "fakeclock.h"
#include "nodeprober.h"
#include "probeservers.h"
#include "taskrunner.h"
#include "testmain.h"
#include "testpaths.h"

#include <QTest>

namespace tst_nodeprober_ns {

using namespace std::chrono_literals;

namespace {

using ProbeWatch = TaskWatch<ProbeResult>;

// Puts a whole result on one line, so that a failed comparison shows all three parts at once. The
// latency is reduced to yes or no, and tls has three states: "-" when there is no verdict,
// otherwise ok or failed. A refused connection reads "latency=no tls=- reason=tcp_error".
QString show(const ProbeResult &r)
{
    return QStringLiteral("latency=%1 tls=%2 reason=%3")
        .arg(r.latencyMs ? QStringLiteral("yes") : QStringLiteral("no"),
             r.tlsOk ? (*r.tlsOk ? QStringLiteral("ok") : QStringLiteral("failed")) : QStringLiteral("-"),
             r.reason.value_or(QStringLiteral("-")));
}

} // namespace

class TestNodeProber : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;

    // If the probe does not end, the result carries the reason "pending", which no test expects.
    // The caller's comparison then fails with a readable text instead of reading an empty value.
    ProbeResult finish(ProbeWatch &watch)
    {
        if (!settle([&] { return watch.done(); }))
            qWarning("the probe did not end");
        return watch.value().value_or(ProbeResult{std::nullopt, std::nullopt, QStringLiteral("pending")});
    }

private slots:
    void initTestCase()
    {
        // The tests that expect tls=ok meet a certificate of the test CA, so that CA has to be in
        // the settings before the first probe starts.
        AppSettings settings;
        settings.set(AppSettings::ExtraCaFile, TestPaths::caFile());
        AppSettings::setInstance(settings);
    }

    void init() { clock = std::make_unique<FakeClock>(); }
    void cleanup()
    {
        // Events still waiting are handled while the fake clock exists; only then is it dropped.
        drainEvents();
        clock.reset();
    }

    void tcpOnly()
    {
        HoldingServer server;
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(),
                                               std::make_shared<TaskAbortSignal>(), {QStringLiteral("h2")}, std::nullopt));
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=yes tls=- reason=-"));
        // open() is also 0 before the listener has accepted anything, so the wait asks for the
        // accepted connection too.
        QVERIFY(settle([&] { return server.accepted() == 1 && server.open() == 0; }));
    }

    void closedPort()
    {
        // The leading :: is needed because this test method has the same name as the free function
        // and hides it.
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), ::closedPort(),
                                               std::make_shared<TaskAbortSignal>(), {}, std::nullopt));
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=no tls=- reason=tcp_error"));
    }

    void unusableAddressesAnswerAtOnce_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::newRow("empty server") << QString() << 443;
        QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0;
        // 65536 would wrap to 0 in a 16-bit port, so the range has to be checked on the int.
        QTest::newRow("port above 65535") << QStringLiteral("127.0.0.1") << 65536;
    }

    void unusableAddressesAnswerAtOnce()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        ProbeWatch watch(NodeProber::probeNode(server, port, {}, {}, std::nullopt));
        // No event has been processed since the call, so the answer must come before the probe
        // first suspends.
        QVERIFY(watch.done()); // no network activity, no wait
        QCOMPARE(*watch.value(), ProbeResult::tcpError());
    }

    void tlsOffersTheNameAndProtocols()
    {
        TlsProbeServer server(TlsProbeServer::Mode::Serve);
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(),
                                               std::make_shared<TaskAbortSignal>(),
                                               {QStringLiteral("h2"), QStringLiteral("http/1.1")},
                                               QStringLiteral("node-1.lumvaren.test")));
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=yes tls=ok reason=-"));
        // The hello is read by the server itself, so these checks cover what was sent on the wire
        // and not just what the probe was asked to send.
        QCOMPARE(server.hellos().size(), 1);
        QCOMPARE(server.hellos()[0].serverName, QStringLiteral("node-1.lumvaren.test"));
        QCOMPARE(server.hellos()[0].alpn, (QStringList{"h2", "http/1.1"}));
        QVERIFY(settle([&] { return server.open() == 0; }));
    }

    void tlsWithoutAlpnOffersNone()
    {
        TlsProbeServer server(TlsProbeServer::Mode::Serve);
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(),
                                               std::make_shared<TaskAbortSignal>(), {}, QStringLiteral("localhost")));
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=yes tls=ok reason=-"));
        // value(0) gives an empty hello if none was recorded. The name check would then fail,
        // whereas the ALPN check alone would pass.
        QCOMPARE(server.hellos().value(0).serverName, QStringLiteral("localhost"));
        QCOMPARE(server.hellos().value(0).alpn, QStringList());
    }

    void aCertificateForAnotherNameFails()
    {
        TlsProbeServer server(TlsProbeServer::Mode::WrongName);
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(),
                                               std::make_shared<TaskAbortSignal>(), {}, QStringLiteral("node-1.lumvaren.test")));
        // The TCP connection succeeded before the certificate was refused, so the latency is kept
        // next to the TLS failure.
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=yes tls=failed reason=tls_error"));
        QVERIFY(settle([&] { return server.open() == 0; }));
    }

    void aSilentTlsServerTimesOutAfterFourSeconds()
    {
        TlsProbeServer server(TlsProbeServer::Mode::Silent);
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(),
                                               std::make_shared<TaskAbortSignal>(), {}, QStringLiteral("node-1.lumvaren.test")));
        // The hello proves that the handshake is under way. Moving the clock any earlier could use
        // up the time before the timeout has begun.
        QVERIFY(settle([&] { return server.hellos().size() == 1; }));
        // 3999 ms must leave the probe running and one more millisecond must end it, which pins
        // the limit at exactly 4000 ms.
        clock->advance(3999ms);
        QVERIFY(!watch.done());
        clock->advance(1ms);
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=yes tls=failed reason=tls_timeout"));
        QVERIFY(settle([&] { return server.open() == 0; }));
    }

    void anAbortMidHandshakeLeavesNothingOpen()
    {
        TlsProbeServer server(TlsProbeServer::Mode::Silent);
        auto abort = std::make_shared<TaskAbortSignal>();
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(), abort, {},
                                               QStringLiteral("node-1.lumvaren.test")));
        // Waiting for an open connection makes sure that the abort has something to close;
        // otherwise the check for 0 afterwards would prove nothing.
        QVERIFY(settle([&] { return server.hellos().size() == 1 && server.open() == 1; }));
        abort->fire();
        // An aborted probe reports no latency, even though its TCP connection was already made.
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=no tls=- reason=aborted"));
        QVERIFY(settle([&] { return server.open() == 0; }));
        // The handshake timeout has to be withdrawn along with the socket.
        QCOMPARE(clock->pendingTimers(), 0);
    }

    void anAbortBeforeTheStartOpensNothing()
    {
        HoldingServer server;
        auto abort = std::make_shared<TaskAbortSignal>();
        abort->fire();
        ProbeWatch watch(NodeProber::probeNode(QStringLiteral("127.0.0.1"), server.port(), abort, {}, std::nullopt));
        QCOMPARE(show(finish(watch)), QStringLiteral("latency=no tls=- reason=aborted"));
        // A connection made by mistake needs time to reach the listener, or the count of 0 would
        // hold trivially.
        settleQuiet(50ms);
        QCOMPARE(server.accepted(), 0);
    }

    void theRaceTakesTheFirstOutcome_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("late");
        // The late column is what the late handler should receive. It stays 0 for value and error,
        // because there the work itself had already ended the race.
        QTest::newRow("value") << "value" << "" << 7 << 0;
        QTest::newRow("error") << "error" << "error" << 0 << 0;
        QTest::newRow("timeout, then a late value") << "timeout" << "timeout" << 0 << 7;
        QTest::newRow("abort, then a late value") << "abort" << "aborted" << 0 << 7;
    }

    void theRaceTakesTheFirstOutcome()
    {
        QFETCH(QString, first);
        QFETCH(QString, reason);
        QFETCH(int, value);
        QFETCH(int, late);
        auto work = std::make_shared<Pending<int>>();
        auto abort = std::make_shared<Pending<bool>>();
        int lateValue = 0;
        // The handler stores the value and then throws, to check that its exception does not
        // disturb an outcome already decided.
        TaskWatch<RaceOutcome<int>> watch(NodeProber::raceWithTimeout<int>(work, 3000ms, abort, [&](const int &v) {
            lateValue = v;
            throw std::runtime_error("ignored");
        }));
        if (first == u"value")
            work->resolve(7);
        else if (first == u"error")
            work->fail();
        else if (first == u"timeout")
            clock->advance(3000ms);
        else
            abort->resolve(true);
        drainEvents();
        // The outcome has to be settled here, before the other events follow.
        QVERIFY(watch.done());
        // Later events change nothing but hand a value to the late handler.
        work->resolve(7);
        abort->resolve(true);
        // 5000 ms goes well past the 3000 ms limit, so a timeout left armed after a value, an
        // error or an abort would fire now and could change the outcome.
        clock->advance(5000ms);
        QCOMPARE(watch.value()->reason.value_or(QString()), reason);
        QCOMPARE(watch.value()->value.value_or(0), value);
        QCOMPARE(lateValue, late);
        QCOMPARE(clock->pendingTimers(), 0);
    }
};

} // namespace tst_nodeprober_ns

// The moc output is included below because the Q_OBJECT class lives in this source file and not in
// a header.
LUMVAREN_TEST_GUILESS_MAIN(tst_nodeprober_ns::TestNodeProber)
#include "tst_nodeprober.moc"
