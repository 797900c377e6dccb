// The server latency test: probing order by country, the host of a row,
// shared probes for one host, the dashboard's progress record, forced and
// unforced runs, and withdrawing a test.
#include "fakeclock.h"
#include "latencytest.h"
#include "probeservers.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_latencytest_ns {

using namespace std::chrono_literals;
using NodeProber::ServerRow;

namespace latencytest {

// Each spec is split at its colons in the order country, zone, address. value() gives an empty
// string for a missing part, so "D::" becomes a row with only a country. An IPv6 address cannot be
// written this way, because its own colons would be taken as separators.
QList<ServerRow> rowsOf(const QStringList &specs)
{
    // "country:zone:addr"
    QList<ServerRow> rows;
    for (const QString &s : specs) {
        const QStringList p = s.split(u':');
        rows << ServerRow{p.value(0), p.value(1), p.value(2)};
    }
    return rows;
}

// Occupies every slot of the shared pool until released.
struct PoolBlocker
{
    // Every task gets a key of its own, block|0, block|1 and so on, and waits at the gate, so
    // count tasks hold count slots at the same time.
    explicit PoolBlocker(int count)
    {
        for (int i = 0; i < count; ++i) {
            runs << std::make_shared<TaskWatch<std::optional<int>>>(NodeProber::pool().submit<int>(
                QStringLiteral("block|%1").arg(i), [gate = gate](AbortSignalPtr) -> QCoro::Task<int> {
                    co_await gate->wait();
                    co_return 0;
                }, token));
        }
    }
    // A failing QVERIFY or QCOMPARE returns from the test at once, so the destructor opens the
    // gate as well. After an explicit release() this opens the latch a second time, which has to
    // stay harmless.
    ~PoolBlocker() { release(); }
    void release()
    {
        // Opening the gate only lets the waiting tasks go on; draining the events lets them finish
        // and give back their slots before the caller continues.
        gate->open();
        drainEvents();
    }
    // The task lambdas copy this pointer and so share ownership of the latch. Gate and token are
    // declared before runs, so they are destroyed after the watches.
    std::shared_ptr<Latch> gate = std::make_shared<Latch>();
    CancelTokenPtr token = CancelToken::create();
    QList<std::shared_ptr<TaskWatch<std::optional<int>>>> runs;
};

} // namespace latencytest

using namespace latencytest;

class TestLatencyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;

private slots:
    void init() { clock = std::make_unique<FakeClock>(); }
    void cleanup()
    {
        drainEvents();
        // The pool is shared by all tests here, so a probe left running would hold a slot and
        // upset the queue counts of a later test. The clock is dropped last, once the pool is
        // idle.
        QCOMPARE(NodeProber::pool().running(), 0);
        clock.reset();
    }

    void interleaveByCountry_data()
    {
        QTest::addColumn<QStringList>("countries");
        QTest::addColumn<QList<int>>("order");
        // A has rows 0, 1, 2, B has 3 and C has 4, 5. The first round takes 0, 3, 4, the second 1,
        // 5 and the third 2.
        QTest::newRow("turns over countries") << QStringList{"A", "A", "A", "B", "C", "C"} << QList<int>{0, 3, 4, 1, 5, 2};
        QTest::newRow("one country keeps its order") << QStringList{"A", "A", "A"} << QList<int>{0, 1, 2};
        QTest::newRow("a missing country is a country of its own") << QStringList{"", "A", ""} << QList<int>{0, 1, 2};
        // B holds rows 0, 2, 4 and A holds 1, 3. Sorting the countries by name would put row 1
        // first.
        QTest::newRow("countries in order of their first row") << QStringList{"B", "A", "B", "A", "B"} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("nothing") << QStringList{} << QList<int>{};
    }

    void interleaveByCountry()
    {
        QFETCH(QStringList, countries);
        QFETCH(QList<int>, order);
        QList<ServerRow> rows;
        for (const QString &c : countries)
            rows << ServerRow{c, {}, {}};
        QCOMPARE(NodeProber::interleaveByCountry(rows), order);
    }

    void probeHost_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("host");
        // The zone is expected in lower case in front of the domain, and the row's address is not
        // used.
        QTest::newRow("zone under the zone domain") << "SG:SG:1.2.3.4" << "zones.example" << "sg.zones.example";
        QTest::newRow("no zone: the address") << "SG::1.2.3.4" << "zones.example" << "1.2.3.4";
        QTest::newRow("neither") << "SG::" << "zones.example" << "";
        QTest::newRow("no zone domain: the address") << "SG:SG:1.2.3.4" << "" << "1.2.3.4";
    }

    void probeHost()
    {
        QFETCH(QString, row);
        QFETCH(QString, domain);
        QFETCH(QString, host);
        QCOMPARE(NodeProber::probeHostFor(rowsOf({row})[0], domain), host);
    }

    void everyRowIsReportedAndOneHostIsProbedOnce()
    {
        LoopbackHosts hosts(3);
        QVERIFY(hosts.port());
        // Rows 0 and 2 share a host; row 3 has none; row 4 is a closed port's host.
        const auto rows = rowsOf({"A::127.0.0.1", "B::127.0.0.2", "C::127.0.0.1", "D::", "E::127.0.0.9"});
        QMap<int, std::optional<int>> results;
        auto token = CancelToken::create();
        // The check inside the callback catches a row reported twice; the size check after the run
        // catches a row that was never reported.
        TaskWatch<> watch(NodeProber::probeServers(rows, token, [&](int row, std::optional<int> latency) {
            QVERIFY(!results.contains(row));
            results.insert(row, latency);
        }, QString(), hosts.port()));
        QVERIFY(settle([&] { return watch.done(); }));
        QCOMPARE(results.size(), 5);
        QVERIFY(results[0].has_value());
        QVERIFY(results[1].has_value());
        QVERIFY(results[2].has_value());
        QVERIFY(!results[3].has_value());
        QVERIFY(!results[4].has_value());
        QCOMPARE(hosts.accepted(1), 1);
        QCOMPARE(hosts.accepted(2), 1);
        QVERIFY(settle([&] { return hosts.open() == 0; }));
    }

    void theDashboardTestKeepsItsProgress()
    {
        LoopbackHosts hosts(4);
        int loads = 0;
        // "B::" has no host to connect to but still counts as a result, which is why done()
        // reaches 5 with four listeners.
        QList<ServerRow> list = rowsOf({"A::127.0.0.1", "A::127.0.0.2", "B::127.0.0.3", "B::", "C::127.0.0.4"});
        // The loader captures list and loads by reference, so assigning a new list below changes
        // what the next run loads.
        ServerLatencyTest test([&]() -> QCoro::Task<std::optional<QList<ServerRow>>> {
            ++loads;
            co_return list;
        });
        test.setPort(hosts.port());
        QSignalSpy changed(&test, &ServerLatencyTest::progressChanged);
        TaskWatch<> first(test.run());
        QVERIFY(settle([&] { return test.done() == 5; }));
        QCOMPARE(test.total(), 5);
        QCOMPARE(test.best(), 0); // the fake clock stands still: every connection took 0 ms
        QCOMPARE(changed.count(), 6); // the new record, then one per result

        // Only a forced run tests again.
        TaskWatch<> again(test.run());
        // Draining gives the unforced run its chance to call the loader, so that an unchanged
        // count means something.
        drainEvents();
        QCOMPARE(loads, 1);
        list = rowsOf({"A::127.0.0.1"});
        TaskWatch<> refreshed(test.refresh());
        // done() stood at 5, so seeing 1 shows that a new record replaced the old one instead of
        // adding to it.
        QVERIFY(settle([&] { return test.done() == 1; }));
        QCOMPARE(loads, 2);
        QCOMPARE(test.total(), 1);
    }

    void anEmptyListLeavesTheProgressAlone()
    {
        ServerLatencyTest test([]() -> QCoro::Task<std::optional<QList<ServerRow>>> {
            co_return QList<ServerRow>{};
        });
        TaskWatch<> run(test.run());
        drainEvents();
        // An empty list counts as a test that ran, yet it creates no progress record.
        QVERIFY(test.ran());
        QVERIFY(!test.hasProgress());
    }

    void aGoneScreenStartsNothing()
    {
        // The loader answers with no list at all here, as opposed to an empty one.
        ServerLatencyTest test([]() -> QCoro::Task<std::optional<QList<ServerRow>>> { co_return std::nullopt; });
        TaskWatch<> run(test.run());
        drainEvents();
        QVERIFY(!test.hasProgress());
    }

    void aForcedRunWithdrawsTheOldTest()
    {
        LoopbackHosts hosts(2);
        // With all slots taken, the probes stay in the queue, where they can be counted and
        // withdrawn before they connect.
        PoolBlocker blocker(KeyedTaskPool::kSharedCapacity); // every probe waits in the queue
        QList<ServerRow> list = rowsOf({"A::127.0.0.1", "B::127.0.0.2"});
        ServerLatencyTest test([&]() -> QCoro::Task<std::optional<QList<ServerRow>>> { co_return list; });
        test.setPort(hosts.port());
        TaskWatch<> first(test.run());
        drainEvents();
        QCOMPARE(NodeProber::pool().queuedNormal(), 2);

        list = rowsOf({"A::127.0.0.1"});
        TaskWatch<> second(test.run(true));
        drainEvents();
        // The first test's probes left the queue; the new one waits for a slot.
        QCOMPARE(NodeProber::pool().queuedNormal(), 1);
        // The record already belongs to the second test, one row and no result, while its probe is
        // still waiting.
        QCOMPARE(test.total(), 1);
        QCOMPARE(test.done(), 0);

        blocker.release();
        QVERIFY(settle([&] { return test.done() == 1; }));
        QCOMPARE(hosts.accepted(2), 0);
        QCOMPARE(hosts.accepted(1), 1);
    }

    void cancellingMidTestSuppressesTheRest()
    {
        LoopbackHosts hosts(3);
        // One slot is left free, so the three probes run one after another and the cancel comes
        // while others are still waiting.
        PoolBlocker blocker(KeyedTaskPool::kSharedCapacity - 1); // one probe at a time
        ServerLatencyTest test([]() -> QCoro::Task<std::optional<QList<ServerRow>>> {
            co_return rowsOf({"A::127.0.0.1", "B::127.0.0.2", "C::127.0.0.3"});
        });
        test.setPort(hosts.port());
        // Withdrawn as soon as the first result is in.
        connect(&test, &ServerLatencyTest::progressChanged, &test, [&test] {
            // The signal also comes for the new record, when done() is still 0; the condition
            // holds the cancel back until a result is in.
            if (test.done() == 1)
                test.cancel();
        });
        TaskWatch<> run(test.run());
        QVERIFY(settle([&] { return test.done() == 1; }));
        // Results that wrongly arrive after the cancel get time to show up before the count is
        // checked again.
        settleQuiet(50ms);
        QCOMPARE(test.done(), 1);
        QVERIFY(hosts.accepted() <= 2); // at most the probe that was already running
        QCOMPARE(NodeProber::pool().queuedNormal(), 0);
    }
};

} // namespace tst_latencytest_ns

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included at
// the end.
LUMVAREN_TEST_GUILESS_MAIN(tst_latencytest_ns::TestLatencyTest)
#include "tst_latencytest.moc"
