#include "async.h"
#include "fakeclock.h"
#include "json.h"
#include "testmain.h"

#include <QDateTime>
#include <QTest>

#include <memory>

namespace tst_clock_ns {

using namespace std::chrono_literals;

namespace {

// Finishes when the latch opens, counting how many times it ran.
QCoro::Task<int> waitFor(Latch *latch, int value, int *runs)
{
    ++*runs;
    co_await latch->wait();
    co_return value;
}

template<typename T>
void capture(QCoro::Task<T> task, std::optional<T> *out, bool *done)
{
    [](QCoro::Task<T> t, std::optional<T> *o, bool *d) -> QCoro::Task<> {
        *o = co_await std::move(t);
        *d = true;
    }(std::move(task), out, done);
}

// Awaits the task, keeping its value or its failure's text.
template<typename T>
struct Outcome
{
    bool done = false;
    std::optional<T> value;
    QString error;
};

template<typename T>
void captureOutcome(QCoro::Task<T> task, Outcome<T> *out)
{
    [](QCoro::Task<T> t, Outcome<T> *o) -> QCoro::Task<> {
        try {
            o->value = co_await std::move(t);
        } catch (const std::exception &e) {
            o->error = QString::fromUtf8(e.what());
        }
        o->done = true;
    }(std::move(task), out);
}

// Waits for the latch, then fails (or gives `value` when `fail` is false).
QCoro::Task<int> failAfter(Latch *latch, bool fail, int value = 0)
{
    co_await latch->wait();
    if (fail)
        throw ClientError(ClientError::Kind::Socket, QStringLiteral("connection reset"));
    co_return value;
}

} // namespace

// Work that stops when told to, as a network reply does when aborted.
struct AbortableWork
{
    Latch finished;
    int aborts = 0;
    bool ended = false;

    QCoro::Task<int> run(int value)
    {
        co_await finished.wait();
        ended = true;
        if (aborts)
            throw ClientError(ClientError::Kind::Other, QStringLiteral("operation canceled"));
        co_return value;
    }
    void abort()
    {
        ++aborts;
        finished.open();
    }
};

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void timersFireInOrderOnTheFakeClock()
    {
        FakeClock clock;
        QStringList fired;
        Timer repeating, once;
        connect(&repeating, &Timer::timeout, this, [&] { fired << QStringLiteral("r%1").arg(clock.monotonicNow().count()); });
        connect(&once, &Timer::timeout, this, [&] { fired << QStringLiteral("o%1").arg(clock.monotonicNow().count()); });
        repeating.start(1000ms);
        once.setSingleShot(true);
        once.start(1500ms);
        QCOMPARE(once.remainingTime(), 1500ms);
        clock.advance(3000ms);
        QCOMPARE(fired, (QStringList{"r1000", "o1500", "r2000", "r3000"}));
        QVERIFY(!once.isActive());
        QVERIFY(repeating.isActive());
        repeating.stop();
        clock.advance(5000ms);
        QCOMPARE(fired.size(), 4);
        QCOMPARE(clock.pendingTimers(), 0);
        QCOMPARE(clock.wallNow(), UtcTime::fromUtcFields(2026, 1, 1, 12, 0, 8));
    }

    void singleShotSkipsAGoneContext()
    {
        FakeClock clock;
        int calls = 0;
        auto *context = new QObject;
        Timer::singleShot(100ms, context, [&] { ++calls; });
        Timer::singleShot(100ms, this, [&] { ++calls; });
        delete context;
        clock.advance(100ms);
        QCOMPARE(calls, 1);
    }

    void timeLimitDoesNotCancel()
    {
        FakeClock clock;
        Latch latch;
        int runs = 0;
        std::optional<std::optional<int>> result;
        bool done = false;
        capture(Async::withTimeLimit(waitFor(&latch, 7, &runs), 8000ms), &result, &done);
        clock.advance(7999ms);
        QVERIFY(!done);
        clock.advance(1ms);
        QVERIFY(done);
        QCOMPARE(result.value(), std::optional<int>()); // deadline first
        latch.open(); // the work still ends, its result is dropped
        QCOMPARE(runs, 1);

        Latch second;
        done = false;
        capture(Async::withTimeLimit(waitFor(&second, 9, &runs), 8000ms), &result, &done);
        clock.advance(10ms);
        second.open();
        settle(); // waiters resume from the event loop
        QVERIFY(done);
        QCOMPARE(result.value(), std::optional<int>(9));
        clock.advance(10s); // the spent deadline fires nothing
    }

    // A failure ends the wait at once, with that failure, not as a time-out
    // at the limit.
    void timeLimitPassesFailuresOn()
    {
        FakeClock clock;
        Latch latch;
        Outcome<std::optional<int>> out;
        captureOutcome(Async::withTimeLimit(failAfter(&latch, true), 8000ms), &out);
        clock.advance(10ms);
        QVERIFY(!out.done);
        latch.open();
        settle();
        QVERIFY(out.done);
        QCOMPARE(out.error, QStringLiteral("SocketException: connection reset"));
        QCOMPARE(clock.monotonicNow(), 10ms);

        // A failure after the limit is dropped with the late result.
        Latch late;
        Outcome<std::optional<int>> timedOut;
        captureOutcome(Async::withTimeLimit(failAfter(&late, true), 8000ms), &timedOut);
        clock.advance(8000ms);
        QVERIFY(timedOut.done);
        QVERIFY(timedOut.error.isEmpty());
        QCOMPARE(timedOut.value.value(), std::optional<int>());
        late.open();
        settle();
    }

    // The aborting deadline stops the work at its limit; work that ends or
    // fails first is never aborted.
    void deadlineAbortsTheWork()
    {
        FakeClock clock;
        AbortableWork slow;
        Outcome<std::optional<int>> out;
        captureOutcome(Async::withDeadline(slow.run(1), 30000ms, [&] { slow.abort(); }), &out);
        clock.advance(29999ms);
        QVERIFY(!out.done);
        QCOMPARE(slow.aborts, 0);
        clock.advance(1ms);
        QVERIFY(out.done);
        QCOMPARE(out.value.value(), std::optional<int>()); // timed out
        QVERIFY(out.error.isEmpty());                     // the aborted work's failure is not the caller's
        QCOMPARE(slow.aborts, 1);
        QVERIFY(slow.ended);

        AbortableWork quick;
        Outcome<std::optional<int>> done;
        captureOutcome(Async::withDeadline(quick.run(7), 30000ms, [&] { quick.abort(); }), &done);
        clock.advance(5ms);
        quick.finished.open();
        settle();
        QCOMPARE(done.value.value(), std::optional<int>(7));
        clock.advance(60s);
        QCOMPARE(quick.aborts, 0);

        Latch failing;
        Outcome<std::optional<int>> failed;
        int aborts = 0;
        captureOutcome(Async::withDeadline(failAfter(&failing, true), 30000ms, [&] { ++aborts; }), &failed);
        failing.open();
        settle();
        QCOMPARE(failed.error, QStringLiteral("SocketException: connection reset"));
        clock.advance(60s);
        QCOMPARE(aborts, 0);
    }

    void delayFollowsTheClock()
    {
        FakeClock clock;
        bool done = false;
        [](bool *d) -> QCoro::Task<> {
            co_await Async::delay(2000ms);
            *d = true;
        }(&done);
        clock.advance(1999ms);
        QVERIFY(!done);
        clock.advance(1ms);
        QVERIFY(done);
    }

    void singleFlightJoinsRunningCall()
    {
        Async::SingleFlight<int> flight;
        Latch latch;
        int runs = 0;
        std::optional<int> a, b, c;
        bool da = false, db = false, dc = false;
        capture(flight.run([&] { return waitFor(&latch, 1, &runs); }), &a, &da);
        capture(flight.run([&] { return waitFor(&latch, 2, &runs); }), &b, &db);
        QVERIFY(flight.isRunning());
        latch.open();
        settle();
        QVERIFY(da && db);
        QCOMPARE(runs, 1);
        QCOMPARE(a.value(), 1);
        QCOMPARE(b.value(), 1);
        QVERIFY(!flight.isRunning());
        // a call after the first ended starts anew
        capture(flight.run([&] { return waitFor(&latch, 3, &runs); }), &c, &dc);
        settle();
        QVERIFY(dc);
        QCOMPARE(c.value(), 3);
        QCOMPARE(runs, 2);
    }

    // A call that ends after its SingleFlight went (its owner was destroyed
    // while an answer was on its way) still ends, with its value, in the
    // state the run holds.
    void singleFlightOutlivedByItsCall()
    {
        auto flight = std::make_unique<Async::SingleFlight<int>>();
        Latch latch;
        int runs = 0;
        std::optional<int> a, b;
        bool da = false, db = false;
        capture(flight->run([&] { return waitFor(&latch, 4, &runs); }), &a, &da);
        capture(flight->run([&] { return waitFor(&latch, 5, &runs); }), &b, &db);
        flight.reset();
        latch.open();
        settle();
        QVERIFY(da && db);
        QCOMPARE(a.value(), 4);
        QCOMPARE(b.value(), 4);
        QCOMPARE(runs, 1);
    }

    // A failing call hands its failure to every caller that joined it, and
    // the next call starts anew.
    void singleFlightPassesFailuresOn()
    {
        Async::SingleFlight<int> flight;
        Latch latch;
        int starts = 0;
        Outcome<int> first, joined, next;
        const auto failing = [&] {
            ++starts;
            return failAfter(&latch, true);
        };
        captureOutcome(flight.run(failing), &first);
        captureOutcome(flight.run(failing), &joined);
        latch.open();
        settle();
        QVERIFY(first.done && joined.done);
        QCOMPARE(first.error, QStringLiteral("SocketException: connection reset"));
        QCOMPARE(joined.error, first.error);
        QCOMPARE(starts, 1);
        QVERIFY(!flight.isRunning());

        Latch again;
        captureOutcome(flight.run([&] {
            ++starts;
            return failAfter(&again, false, 5);
        }), &next);
        again.open();
        settle();
        QCOMPARE(next.value.value(), 5);
        QCOMPARE(starts, 2);

        // A start that throws before it returns its task fails the same way.
        Outcome<int> thrown;
        captureOutcome(flight.run([]() -> QCoro::Task<int> { throw ClientError(ClientError::Kind::Other, QStringLiteral("no endpoint")); }),
                       &thrown);
        settle();
        QCOMPARE(thrown.error, QStringLiteral("Exception: no endpoint"));
        QVERIFY(!flight.isRunning());
    }

    // A timer that outlives its fake clock is stopped with it, and starting
    // it again uses the clock in place then.
    void timersOutliveTheirClock()
    {
        auto clock = std::make_unique<FakeClock>();
        Timer repeating, once;
        repeating.start(1000ms);
        once.setSingleShot(true);
        once.start(500ms);
        clock.reset();
        QVERIFY(!repeating.isActive());
        QVERIFY(!once.isActive());
        QCOMPARE(repeating.remainingTime(), -1ms);
        repeating.stop(); // must not reach the gone clock

        FakeClock next;
        int fired = 0;
        connect(&once, &Timer::timeout, this, [&] { ++fired; });
        once.start(500ms);
        next.advance(500ms);
        QCOMPARE(fired, 1);
    }

    // On the system clock a Timer runs on the event loop: a single shot
    // fires once, a repeating one fires until it is stopped, and a stopped or
    // restarted one never fires for the start it had before.
    void timersRunOnTheSystemClock()
    {
        Timer once, repeating, stopped, restarted, after;
        int onceFired = 0, repeats = 0, stoppedFired = 0, restartedFired = 0;
        bool afterFired = false;
        connect(&once, &Timer::timeout, this, [&] { ++onceFired; });
        connect(&repeating, &Timer::timeout, this, [&] { ++repeats; });
        connect(&stopped, &Timer::timeout, this, [&] { ++stoppedFired; });
        connect(&restarted, &Timer::timeout, this, [&] { ++restartedFired; });
        connect(&after, &Timer::timeout, this, [&] { afterFired = true; });
        once.setSingleShot(true);
        stopped.setSingleShot(true);
        restarted.setSingleShot(true);
        after.setSingleShot(true);

        stopped.start(1ms);
        stopped.stop();
        restarted.start(1ms);
        restarted.start(std::chrono::hours(1));
        once.start(1ms);
        repeating.start(1ms);
        QTRY_VERIFY_WITH_TIMEOUT(repeats >= 3, 20000);
        QCOMPARE(onceFired, 1);
        QVERIFY(!once.isActive());
        QVERIFY(repeating.isActive());
        QCOMPARE(stoppedFired, 0);
        QVERIFY(!stopped.isActive());
        QCOMPARE(restartedFired, 0);
        QVERIFY(restarted.isActive());

        // Stopped, the repeating one stays still while a later timer fires.
        repeating.stop();
        const int atStop = repeats;
        after.start(5ms);
        QTRY_VERIFY_WITH_TIMEOUT(afterFired, 20000);
        QCOMPARE(repeats, atStop);
        QCOMPARE(onceFired, 1);
    }

    // The system clock's wall time never steps back between reads (it may
    // only when the system's clock itself is set back).
    void systemWallTimeIsMonotonicBetweenReads()
    {
        const Clock &clock = Clock::instance();
        UtcTime last = clock.wallNow();
        int backwards = 0;
        for (int i = 0; i < 3'000'000; ++i) {
            const UtcTime now = clock.wallNow();
            if (now < last)
                ++backwards;
            last = now;
        }
        QCOMPARE(backwards, 0);
        const auto fromQt = UtcTime::fromMilliseconds(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(qAbs((clock.wallNow() - fromQt).count()) < 1'000'000);
    }
};

} // namespace tst_clock_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_clock_ns::TestClock)
#include "tst_clock.moc"
