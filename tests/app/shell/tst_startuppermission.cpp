// The permission sequence that runs before anything else: which core calls
// it makes, in which order, and whether the program goes on.
#include "async.h"
#include "startuppermission.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTest>

namespace tst_startuppermission_ns {

using namespace std::chrono_literals;

// Runs ensureCorePermission with three scripted core calls that log their names and answer after a
// short real delay. The order is check, request, check again, then UAC, and it stops at the first
// answer that settles the matter. Each row compares both the calls made and the final decision.
class TestStartupPermission : public QObject
{
    Q_OBJECT
private slots:
    void sequence_data()
    {
        QTest::addColumn<QList<bool>>("checks");  // answers of the checks, in turn
        QTest::addColumn<bool>("request");
        QTest::addColumn<bool>("uac");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("proceeds");

        QTest::newRow("present") << QList<bool>{true} << false << true << QStringList{"check"} << true;
        // A refused request ends the sequence at once, and the program still goes on.
        QTest::newRow("request refused")
            << QList<bool>{false} << false << true << QStringList{"check", "request"} << true;
        QTest::newRow("granted, second check true")
            << QList<bool>{false, true} << true << true << QStringList{"check", "request", "check"} << true;
        // The only row that stops the program: the request was granted, the second check still
        // fails and UAC is on.
        QTest::newRow("granted, still missing, UAC on")
            << QList<bool>{false, false} << true << true << QStringList{"check", "request", "check", "uac"} << false;
        QTest::newRow("granted, still missing, UAC off")
            << QList<bool>{false, false} << true << false << QStringList{"check", "request", "check", "uac"} << true;
    }

    void sequence()
    {
        QFETCH(QList<bool>, checks);
        QFETCH(bool, request);
        QFETCH(bool, uac);
        QFETCH(QStringList, calls);
        QFETCH(bool, proceeds);

        QStringList made;
        int nextCheck = 0;
        PermissionCalls core;
        // The coroutines reach these locals through the lambda's captures, so the lambdas in core
        // must stay alive until the sequence has ended.
        core.checkPermission = [&]() -> QCoro::Task<bool> {
            made << "check";
            co_await Async::delay(1ms); // a core answers later
            // A check beyond the scripted answers gets false and still appears in made, so one
            // call too many fails the comparison.
            co_return checks.value(nextCheck++, false);
        };
        core.requestPermission = [&]() -> QCoro::Task<bool> {
            made << "request";
            co_await Async::delay(1ms);
            co_return request;
        };
        core.isUacEnabled = [&]() -> QCoro::Task<bool> {
            made << "uac";
            co_await Async::delay(1ms);
            co_return uac;
        };
        TaskWatch<bool> watch(ensureCorePermission(core));
        QVERIFY(settle([&] { return watch.done(); }));
        QCOMPARE(made, calls);
        // The value may be read only because the task was seen to be done above.
        QCOMPARE(*watch.value(), proceeds);
    }
};

} // namespace tst_startuppermission_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_startuppermission_ns::TestStartupPermission)
#include "tst_startuppermission.moc"
