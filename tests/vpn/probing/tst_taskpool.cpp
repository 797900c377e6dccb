// The keyed probe pool: which run takes a free slot, joins on one key,
// withdrawals of queued and running work, failures and the time limit; and
// the cancel token and abort signal on their own.
#include "fakeclock.h"
#include "taskpool.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTest>

namespace tst_taskpool_ns {

using namespace std::chrono_literals;

namespace pooltest {

// One run of a scripted task: the test decides when and how it ends.
struct Run
{
    // The fields value and fails take effect when the gate opens: gatedWork reads them after its
    // wait, so a step has to set them first.
    QString key;
    // Doubles as the record of whether the script has ended the run; oldestRun() skips runs whose
    // gate is open.
    Latch gate;
    int value = 0;
    bool fails = false;
    // Set by the abort callback and separate from the gate: an aborted run still sits at its gate
    // until a step ends it, so a test can see what a withdrawn but unfinished run does to the
    // pool.
    bool aborted = false;
};

// The run is taken by value so that the coroutine frame shares its ownership across the wait. A
// script can then still end a run whose waiters have gone.
QCoro::Task<int> gatedWork(std::shared_ptr<Run> run)
{
    co_await run->gate.wait();
    if (run->fails)
        throw std::runtime_error("probe failed");
    co_return run->value;
}

// Interprets a scheduling script against a pool on the fake clock.
//   "+a"      submits key a at ordinary priority with the default token
//   "!a"      the same at priority
//   "+a@t1"   with token t1
//   "end a=7" ends the oldest unfinished run of key a with 7 (default 1)
//   "fail a"  makes that run throw
//   "cancel t1"
//   "wait 12000" moves the fake clock on (milliseconds)
struct Script
{
    // The limit of 12 s is what the time limit row splits into waits of 11999 ms and 1 ms.
    explicit Script(int capacity) : pool(capacity, 12s) {}

    // Declared before the pool, so the fake clock exists when the pool is built and is destroyed
    // after it.
    FakeClock clock;
    KeyedTaskPool pool;
    QHash<QString, CancelTokenPtr> tokens;
    // In the order the pool called the tasks, which is the start order and can differ from the
    // order of submission.
    QList<std::shared_ptr<Run>> runs;
    // One watch for each submission in script order, joiners included, so this list can be longer
    // than runs.
    QList<std::shared_ptr<TaskWatch<std::optional<int>>>> submissions;

    CancelTokenPtr token(const QString &name)
    {
        // A reference into the hash: operator[] inserts a null pointer for a new name, and the
        // assignment below fills that same entry. Later steps with the name get the same token,
        // even after it was cancelled, which "cancel t1" followed by "+a@t1" needs.
        auto &t = tokens[name];
        if (!t)
            t = CancelToken::create();
        return t;
    }

    // Aborted runs count as long as their gate is closed. In "+a@t1", "+b", "cancel t1", "+a",
    // "end a=9" the step ends the withdrawn first run, because the second a is still queued and
    // has no Run yet.
    std::shared_ptr<Run> oldestRun(const QString &key)
    {
        for (const auto &r : runs) {
            if (r->key == key && !r->gate.isOpen())
                return r;
        }
        return {};
    }

    void step(const QString &s)
    {
        if (s.startsWith(u'+') || s.startsWith(u'!')) {
            // "+a@t1" splits into key a and token t1. "+a" has no second part, so parts.value()
            // below falls back to t0, a token shared by the submissions that name none.
            const QStringList parts = s.mid(1).split(u'@');
            const QString key = parts[0];
            // The pool calls this when it starts the run, not at submission. A joiner's copy is
            // not called, so it adds nothing to runs.
            auto task = [this, key](AbortSignalPtr signal) {
                auto run = std::make_shared<Run>();
                run->key = key;
                // The callback holds its own reference to the run, so it can set the flag whenever
                // the signal fires.
                signal->onAbort([run] { run->aborted = true; });
                runs << run;
                return gatedWork(run);
            };
            submissions << std::make_shared<TaskWatch<std::optional<int>>>(
                pool.submit<int>(key, task, token(parts.value(1, QStringLiteral("t0"))), s.startsWith(u'!')));
        } else if (s.startsWith(u"end ") || s.startsWith(u"fail ")) {
            // "end a=7" leaves "a=7", split into key and value; "end a" has no value part and ends
            // the run with 1.
            const QStringList parts = s.section(u' ', 1).split(u'=');
            auto run = oldestRun(parts[0]);
            // A failed check returns from step() only; scheduling() looks at currentTestFailed()
            // to stop the script.
            QVERIFY2(run, qPrintable("no running " + parts[0]));
            run->value = parts.value(1, QStringLiteral("1")).toInt();
            run->fails = s.startsWith(u"fail ");
            // Opened last, after value and fails are set, because the waiting coroutine may go on
            // from here.
            run->gate.open();
        } else if (s.startsWith(u"cancel ")) {
            token(s.section(u' ', 1))->cancel();
        } else if (s.startsWith(u"wait ")) {
            clock.advance(std::chrono::milliseconds(s.section(u' ', 1).toInt()));
        } else {
            QFAIL(qPrintable("bad step " + s));
        }
        // Results and follow-up starts travel through the event loop. Without draining it here the
        // next step could look for a run that has not started yet.
        drainEvents();
    }

    QStringList started() const
    {
        QStringList out;
        for (const auto &r : runs)
            out << r->key;
        return out;
    }

    // Listed in start order, not in the order of the aborts.
    QStringList aborted() const
    {
        QStringList out;
        for (const auto &r : runs) {
            if (r->aborted)
                out << r->key;
        }
        return out;
    }

    // The outer optional belongs to the watch, the inner one to the submission. Both empty cases
    // read as "none", so a withdrawn, failed or timed-out submission looks the same here.
    QStringList results() const
    {
        QStringList out;
        for (const auto &w : submissions) {
            if (!w->done())
                out << QStringLiteral("pending");
            else if (!w->value() || !*w->value())
                out << QStringLiteral("none");
            else
                out << QString::number(**w->value());
        }
        return out;
    }
};

// Both ends are included: seq("n", "+", 1, 3) gives +n1, +n2, +n3, and an empty op gives the bare
// keys for the expected lists.
QStringList seq(const QString &prefix, const QString &op, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << op + prefix + QString::number(i);
    return out;
}

} // namespace pooltest

using namespace pooltest;

class TestTaskPool : public QObject
{
    Q_OBJECT
private slots:
    void scheduling_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("aborted");
        // Priority runs still holding a slot when the script is over.
        QTest::addColumn<int>("runningPriority");

        // a and b fill both slots while c and d wait. Ending a starts d although c was queued
        // earlier; ending b then starts c.
        QTest::newRow("a freed slot goes to priority work first")
            << 2 << QStringList{"+a", "+b", "+c", "!d", "end a", "end b", "end d", "end c"}
            << QStringList{"a", "b", "d", "c"} << QStringList{"1", "1", "1", "1"} << QStringList{} << 0;
        QTest::newRow("a second submission joins a queued run")
            << 1 << QStringList{"+a", "+b", "+b", "end a", "end b=5"}
            << QStringList{"a", "b"} << QStringList{"1", "5", "5"} << QStringList{} << 0;
        QTest::newRow("a second submission joins a running run")
            << 1 << QStringList{"+a", "+a", "end a=3"}
            << QStringList{"a"} << QStringList{"3", "3"} << QStringList{} << 0;
        // a is queued as ordinary work behind x, then p arrives at priority. "!a" promotes a but
        // places it behind p, so the order is x, p, a: four submissions and three runs.
        QTest::newRow("a priority join moves queued work to the end of the priority queue")
            << 1 << QStringList{"+x", "+a", "!p", "!a", "end x", "end p", "end a"}
            << QStringList{"x", "p", "a"} << QStringList{"1", "1", "1", "1"} << QStringList{} << 0;
        // The run keeps the class it started with, hence a final priority count of 0.
        QTest::newRow("a priority join on running ordinary work changes nothing")
            << 3 << QStringList{"+a", "!a"}
            << QStringList{"a"} << QStringList{"pending", "pending"} << QStringList{} << 0;
        // Ending n1 to n4 starts p1 to p4. With four priority runs and ordinary work waiting, the
        // slot of n5 goes to m1. Ending p1 drops the count to three, so p5 starts; ending m1
        // starts m2. That leaves n6, m2 and four priority runs.
        QTest::newRow("priority work holds four of six slots while ordinary work waits")
            << 6
            << seq("n", "+", 1, 6) + seq("p", "!", 1, 10) + seq("m", "+", 1, 5)
                   + QStringList{"end n1", "end n2", "end n3", "end n4", "end n5", "end p1", "end m1"}
            << seq("n", "", 1, 6) + QStringList{"p1", "p2", "p3", "p4", "m1", "p5", "m2"}
            << QStringList(5, "1") + QStringList{"pending", "1"} + QStringList(9, "pending") + QStringList{"1"}
                   + QStringList(4, "pending")
            << QStringList{} << 4;
        // Nothing ordinary is waiting, so the limit of four does not apply and p5 and p6 start as
        // well; p7 and p8 wait for a slot.
        QTest::newRow("only priority work fills every slot")
            << 6 << seq("p", "!", 1, 8)
            << seq("p", "", 1, 6) << QStringList(8, "pending") << QStringList{} << 6;
        // The second b must not join the withdrawn one: it is queued afresh and gets 2, while the
        // first keeps none.
        QTest::newRow("a withdrawn queued run never starts and frees its key")
            << 1 << QStringList{"+a", "+b@t1", "cancel t1", "+b", "end a", "end b=2"}
            << QStringList{"a", "b"} << QStringList{"1", "none", "2"} << QStringList{} << 0;
        // The slot stays taken until the aborted run really ends, so b starts only after "end
        // a=9". That 9 reaches nobody; the new a starts after b and gives 4.
        QTest::newRow("a withdrawn running run is aborted, frees its key and keeps its slot")
            << 1 << QStringList{"+a@t1", "+b", "cancel t1", "+a", "end a=9", "end b", "end a=4"}
            << QStringList{"a", "b", "a"} << QStringList{"none", "1", "4"} << QStringList{"a"} << 0;
        // The run is aborted only when no waiter is left; t2 still waits, so the aborted list
        // stays empty.
        QTest::newRow("one of two waiters withdraws, the other gets the value")
            << 1 << QStringList{"+a@t1", "+a@t2", "cancel t1", "end a=5"}
            << QStringList{"a"} << QStringList{"none", "5"} << QStringList{} << 0;
        QTest::newRow("a run that throws gives none to all its waiters")
            << 2 << QStringList{"+a", "+a@t2", "fail a"}
            << QStringList{"a"} << QStringList{"none", "none"} << QStringList{} << 0;
        // The two waits add up to exactly 12000 ms. Then a is cut and b takes the slot; the late
        // "end a=7" ends the abandoned run and does not change its result of none.
        QTest::newRow("a run cut at the time limit gives none and frees its slot")
            << 1 << QStringList{"+a", "+b", "wait 11999", "wait 1", "end b=2", "end a=7"}
            << QStringList{"a", "b"} << QStringList{"none", "2"} << QStringList{"a"} << 0;
        QTest::newRow("a cancelled token submits nothing")
            << 1 << QStringList{"cancel t1", "+a@t1"}
            << QStringList{} << QStringList{"none"} << QStringList{} << 0;
        // Both aborted runs still hold their slots, so c stays pending and is missing from the
        // started list.
        QTest::newRow("cancelling a token twice withdraws once")
            << 2 << QStringList{"+a@t1", "+b@t1", "cancel t1", "cancel t1", "+c"}
            << QStringList{"a", "b"} << QStringList{"none", "none", "pending"} << QStringList{"a", "b"} << 0;
    }

    void scheduling()
    {
        QFETCH(int, capacity);
        QFETCH(QStringList, script);
        QFETCH(QStringList, started);
        QFETCH(QStringList, results);
        QFETCH(QStringList, aborted);
        QFETCH(int, runningPriority);

        Script s(capacity);
        for (const QString &step : script) {
            s.step(step);
            if (QTest::currentTestFailed())
                return;
            // Checked after each step, because a slot given out twice for a moment would not show
            // in the final lists.
            QVERIFY(s.pool.running() <= capacity);
            QVERIFY(s.pool.runningPriority() <= s.pool.running());
        }
        QCOMPARE(s.started(), started);
        QCOMPARE(s.results(), results);
        QCOMPARE(s.aborted(), aborted);
        QCOMPARE(s.pool.runningPriority(), runningPriority);
    }

    // With a free slot, submit() calls the task within the same call, so called is already true
    // when it returns.
    void aFreeSlotStartsTheRunBeforeSubmitReturns()
    {
        KeyedTaskPool pool(1, 12s);
        bool called = false;
        auto token = CancelToken::create();
        TaskWatch<std::optional<int>> w(pool.submit<int>(QStringLiteral("k"), [&called](AbortSignalPtr) -> QCoro::Task<int> {
            called = true;
            co_return 4;
        }, token));
        QVERIFY(called);
        // The value arrives through the event loop, not inside submit.
        QVERIFY(!w.done());
        drainEvents();
        QCOMPARE(w.value()->value_or(-1), 4);
        // The end of the run must release both the key and the slot; a key left behind would make
        // later submissions join a finished run.
        QVERIFY(!pool.isInFlight(QStringLiteral("k")));
        QCOMPARE(pool.running(), 0);
    }

    // The key decides about joining, not the result type. The second submission joins the int run,
    // its own task is not called, and the 12 is not converted to text: it gets an empty optional.
    void aJoinerExpectingAnotherTypeGetsNone()
    {
        KeyedTaskPool pool(1, 12s);
        auto token = CancelToken::create();
        auto gate = std::make_shared<Run>();
        gate->value = 12;
        TaskWatch<std::optional<int>> asInt(pool.submit<int>(QStringLiteral("k"), [gate](AbortSignalPtr) {
            return gatedWork(gate);
        }, token));
        TaskWatch<std::optional<QString>> asText(pool.submit<QString>(QStringLiteral("k"), [](AbortSignalPtr) -> QCoro::Task<QString> {
            co_return QStringLiteral("never called");
        }, token));
        gate->gate.open();
        drainEvents();
        QCOMPARE(asInt.value()->value_or(-1), 12);
        QVERIFY(asText.done());
        QVERIFY(!asText.value()->has_value());
    }

    void tokenCallbacksRunOnceInOrderDespiteErrors()
    {
        auto token = CancelToken::create();
        QStringList calls;
        // The exception must neither reach the caller of cancel() nor keep "c" from running.
        token->addListener([&] { calls << "a"; throw std::runtime_error("bad listener"); });
        const auto removed = token->addListener([&] { calls << "removed"; });
        token->addListener([&] { calls << "c"; });
        token->removeListener(removed);
        token->removeListener(999); // unknown: nothing happens
        token->cancel();
        token->cancel();
        QCOMPARE(calls, (QStringList{"a", "c"}));
        QVERIFY(token->isCancelled());
        // A listener added afterwards runs at once.
        token->addListener([&] { calls << "late"; });
        QCOMPARE(calls.last(), QStringLiteral("late"));
        // The late listener ran at once and was not stored, and cancel() dropped the earlier ones.
        QCOMPARE(token->listenerCount(), 0);
    }

    // Removal by id from any place keeps the others in registration order;
    // a removed id, removed again or after a cancel, does nothing.
    void tokenRemovalKeepsTheOthersInOrder()
    {
        auto token = CancelToken::create();
        QList<int> calls;
        std::vector<CancelToken::ListenerId> ids;
        for (int i = 0; i < 8; ++i)
            ids.push_back(token->addListener([&calls, i] { calls << i; }));
        // Takes out 0, 7, 3 and 5; the repeated 3 does nothing. Left are 1, 2, 4 and 6, hence the
        // count of 4.
        for (const int i : {0, 7, 3, 3, 5})
            token->removeListener(ids[size_t(i)]);
        QCOMPARE(token->listenerCount(), 4);
        ids.push_back(token->addListener([&calls] { calls << 100; }));
        // Removing 6 after a new listener was added checks that an id still finds its own entry
        // once the list has shrunk and grown.
        token->removeListener(ids[6]);
        token->cancel();
        QCOMPARE(calls, (QList<int>{1, 2, 4, 100}));
        token->removeListener(ids[1]);
        QCOMPARE(token->listenerCount(), 0);
    }

    // The first callback throws, yet the second runs, and the repeated fire() adds nothing: 2
    // calls. A callback added after that runs inside onAbort(), which swallows its exception: 3
    // calls.
    void abortSignalFiresOnceAndRunsLateCallbacksAtOnce()
    {
        TaskAbortSignal signal;
        int fired = 0;
        signal.onAbort([&] { ++fired; throw std::runtime_error("cleanup failed"); });
        signal.onAbort([&] { ++fired; });
        signal.fire();
        signal.fire();
        QCOMPARE(fired, 2);
        signal.onAbort([&] { ++fired; throw std::runtime_error("ignored"); });
        QCOMPARE(fired, 3);
    }

    void theSharedPoolHasSixSlotsOfTwelveSeconds()
    {
        QCOMPARE(KeyedTaskPool::shared().capacity(), 6);
        QCOMPARE(KeyedTaskPool::shared().timeLimit(), 12000ms);
        // Two calls must give the same object, or the slots would not be shared.
        QCOMPARE(&KeyedTaskPool::shared(), &KeyedTaskPool::shared());
    }
};

} // namespace tst_taskpool_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_taskpool_ns::TestTaskPool)
#include "tst_taskpool.moc"
