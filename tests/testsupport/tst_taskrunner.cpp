// The shared waits of the tests: a task run to its end on the fake clock,
// and bounded settling.
#include "async.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace tst_taskrunner_ns {

using namespace std::chrono_literals;

namespace {

// Three waits in a row on the process clock; ends with the time it saw.
QCoro::Task<qint64> threeWaits()
{
    co_await Async::delay(30s);
    co_await Async::delay(2h);
    co_await Async::delay(1ms);
    co_return Clock::instance().monotonicNow().count();
}

QCoro::Task<int> failsAfter(std::chrono::milliseconds wait)
{
    co_await Async::delay(wait);
    throw std::runtime_error("broken on purpose");
}

} // namespace

class TestTaskRunner : public QObject
{
    Q_OBJECT
private slots:
    void runsFromTimerToTimer()
    {
        FakeClock clock;
        const std::optional<qint64> seen = runToCompletion(clock, threeWaits());
        QCOMPARE(seen, std::optional<qint64>((30s + 2h + 1ms).count()));
        QCOMPARE(clock.monotonicNow(), 30s + 2h + 1ms); // stopped where the task ended
    }

    void stopsAtTheFakeLimit()
    {
        FakeClock clock;
        TaskWatch<qint64> watch(threeWaits());
        QVERIFY(!runToCompletion(clock, watch, {.fakeLimit = 1h}));
        QVERIFY(!watch.done());
        QCOMPARE(clock.monotonicNow(), 1h);
        QVERIFY(runToCompletion(clock, watch));
        QCOMPARE(*watch.value(), (30s + 2h + 1ms).count());
    }

    void keepsTheError()
    {
        FakeClock clock;
        TaskWatch<int> watch(failsAfter(5s));
        QVERIFY(runToCompletion(clock, watch));
        QVERIFY(watch.failed());
        QCOMPARE(watch.error(), QStringLiteral("broken on purpose"));
        QVERIFY(!watch.value());
    }

    // With no timer left, only real events can end the task: they get a
    // bounded wait, not a fixed number of passes.
    void waitsForRealEventsWithABound()
    {
        FakeClock clock;
        Latch latch;
        TaskWatch<> watch(latch.wait());
        QTimer::singleShot(30, &latch, &Latch::open); // a real timer, like socket I/O
        QVERIFY(runToCompletion(clock, watch));
        QCOMPARE(clock.monotonicNow(), 0ms);

        Latch never;
        TaskWatch<> stuck(never.wait());
        QVERIFY(!runToCompletion(clock, stuck, {.realBound = 50ms}));
    }

    // Held real work that ends can set the next piece going from where its
    // end is read (a call's next request, sent once the answer before it
    // was looked at): that piece holds the clock in turn, and its time
    // limit on the fake clock cannot pass while it is on its way.
    void workSetGoingByHeldWorkHoldsTheClockToo()
    {
        FakeClock clock;
        int onItsWay = 1; // the first piece, ended by a real event
        bool secondEnded = false;
        bool limitPassed = false;
        Timer limit; // the second piece's time limit
        limit.setSingleShot(true);
        connect(&limit, &Timer::timeout, this, [&] { limitPassed = true; });
        QTimer::singleShot(20, this, [&] {
            --onItsWay;
            QMetaObject::invokeMethod(this, [&] {
                ++onItsWay;
                limit.start(10s);
                QTimer::singleShot(20, this, [&] {
                    --onItsWay;
                    secondEnded = true;
                    limit.stop();
                });
            }, Qt::QueuedConnection);
        });
        QVERIFY(driveFakeClock(clock, [&] { return secondEnded; }, {.holdClock = [&] { return onItsWay > 0; }}));
        QVERIFY(!limitPassed);
        QCOMPARE(clock.monotonicNow(), 0ms);

        // A hold that outlives its bound still lets the clock move.
        TaskWatch<> watch(Async::delay(5s));
        QVERIFY(runToCompletion(clock, watch, {.realBound = 20ms, .holdClock = [] { return true; }}));
        QCOMPARE(clock.monotonicNow(), 5s);
    }

    // An answer is read in two steps: its request stops counting when it is
    // in, and the code that reads it resumes from a queued call. On a loaded
    // machine the real quiet can end in the very pass that brought the
    // answer, so the hold is first asked when it has already dropped: the
    // queued reader, and the next request it sends, still come before the
    // call's time limit on the fake clock.
    void aReaderStillQueuedWhenTheHoldDropsRunsBeforeTheClockMoves()
    {
        FakeClock clock;
        bool limitPassed = false;
        bool secondEnded = false;
        Timer limit; // the whole call's time limit
        limit.setSingleShot(true);
        connect(&limit, &Timer::timeout, this, [&] { limitPassed = true; });
        limit.start(30s);
        bool answered = false;
        int onItsWay = 0;
        auto hold = [&] {
            if (!answered) {
                answered = true; // the first answer just came in; its reader is queued
                QMetaObject::invokeMethod(this, [&] {
                    ++onItsWay;
                    QTimer::singleShot(20, this, [&] {
                        --onItsWay;
                        secondEnded = true;
                        limit.stop();
                    });
                }, Qt::QueuedConnection);
            }
            return onItsWay > 0;
        };
        QVERIFY(driveFakeClock(clock, [&] { return secondEnded; }, {.realQuiet = 2ms, .holdClock = hold}));
        QVERIFY(!limitPassed);
        QCOMPARE(clock.monotonicNow(), 0ms);
    }

    // A task that waits on real events only ends on the real clock, and a
    // value that cannot be copied comes out whole.
    void runsOnTheRealClock()
    {
        Latch latch;
        QTimer::singleShot(30, &latch, &Latch::open);
        auto opened = [](Latch &l) -> QCoro::Task<std::unique_ptr<int>> {
            co_await l.wait();
            co_return std::make_unique<int>(7);
        };
        const std::unique_ptr<int> value = runOnRealClock(opened(latch));
        QVERIFY(value);
        QCOMPARE(*value, 7);
    }

    void drainRunsChainedHops()
    {
        int hops = 0;
        std::function<void()> hop = [&] {
            if (++hops < 500)
                QMetaObject::invokeMethod(this, hop, Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(this, hop, Qt::QueuedConnection);
        settle();
        QCOMPARE(hops, 500); // far more than a fixed number of passes would take
        QVERIFY(settle([&] { return hops == 500; }, 0ms));
    }
};

} // namespace tst_taskrunner_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_taskrunner_ns::TestTaskRunner)
#include "tst_taskrunner.moc"
