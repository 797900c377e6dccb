#include "async.h"
#include "fakeclock.h"

#include <QTest>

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

} // namespace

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
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
