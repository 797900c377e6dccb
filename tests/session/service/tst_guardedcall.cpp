// Guarded calls on the fake clock: the 30 s limit that does not cancel, the
// loading flag lowered at the limit, late results dropped without harm, and
// errors turned into the user's sentence.
#include "async.h"
#include "guardedcall.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTest>

namespace tst_guardedcall_ns {

using namespace std::chrono_literals;

namespace {

// Answers `value` after `after` on the process clock; counts its endings.
QCoro::Task<int> slowAnswer(std::chrono::milliseconds after, int value, std::shared_ptr<int> ended)
{
    // The count rises only after the full delay, so 0 means the call is still running. The shared
    // pointer keeps the counter alive for a call that outlasts its caller.
    co_await Async::delay(after);
    ++*ended;
    co_return value;
}

QCoro::Task<int> failing(std::chrono::milliseconds after, ClientError error)
{
    // Thrown after the wait, so the error arrives through the awaited task and not from the call
    // that creates it.
    co_await Async::delay(after);
    throw error;
}

} // namespace

// Each test builds its own FakeClock, so limits of 30 s and more pass without real waiting. The
// error presenter is replaced by a recorder, which shows what the user would have been told and on
// which page.
class TestGuardedCall : public QObject
{
    Q_OBJECT

    struct Presented
    {
        QList<QPair<QObject *, QString>> shown;
    };
    // The presenter holds its own reference to this record, so a message that comes late still has
    // somewhere to go.
    std::shared_ptr<Presented> presented;

private slots:
    void init()
    {
        presented = std::make_shared<Presented>();
        Guarded::setErrorPresenter([p = presented](QObject *page, const QString &message) {
            p->shown.append({page, message});
        });
    }

    // Removes the recorder, so that it does not stay installed after its test.
    void cleanup() { Guarded::setErrorPresenter({}); }

    void limitOfThirtySeconds_data()
    {
        // The two rows lie one second on either side of the 30 s limit.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("success");
        QTest::newRow("29 s") << 29 << true;
        QTest::newRow("31 s") << 31 << false;
    }

    void limitOfThirtySeconds()
    {
        QFETCH(int, seconds);
        QFETCH(bool, success);
        FakeClock clock;
        auto ended = std::make_shared<int>(0);
        // Keeps the time of each change as well as its value: the 29 s row gives true at 0 and
        // false at 29000.
        QList<QPair<bool, qint64>> loading; // value, ms on the clock
        auto setLoading = [&](bool on) { loading.append({on, qint64(clock.monotonicNow().count())}); };
        QObject page;

        TaskWatch<ServiceResult<int>> watch(runGuardedWithLoading<int>(
            [&] { return slowAnswer(std::chrono::seconds(seconds), 7, ended); }, &page, setLoading));
        QVERIFY(runToCompletion(clock, watch));
        QCOMPARE(watch.value()->isSuccess(), success);
        if (success) {
            QCOMPARE(watch.value()->data(), 7);
            QCOMPARE(loading, (QList<QPair<bool, qint64>>{{true, 0}, {false, seconds * 1000}}));
            QVERIFY(presented->shown.isEmpty());
            return;
        }
        QCOMPARE(watch.value()->error(), QStringLiteral("Request timed out. Please try again."));
        // The flag falls at 30000, while the call itself runs on to 31000.
        QCOMPARE(loading, (QList<QPair<bool, qint64>>{{true, 0}, {false, 30000}}));
        QCOMPARE(presented->shown.size(), 1);
        QCOMPARE(presented->shown.first().first, &page);

        // The call was not cancelled: it ends at 31 s and its result changes
        // nothing.
        QCOMPARE(*ended, 0);
        // The clock stands at 30 s, so one more second brings the call to its end.
        clock.advance(1s);
        QCOMPARE(*ended, 1);
        QCOMPARE(loading.size(), 2);
        QVERIFY(!watch.value()->isSuccess());
        QCOMPARE(presented->shown.size(), 1);
    }

    void lateResultAfterThePageAndTheCallerAreGone()
    {
        FakeClock clock;
        auto ended = std::make_shared<int>(0);
        auto page = std::make_unique<QObject>();
        {
            // The inner scope destroys the watch right after the limit, at 30 s, with the call
            // still 10 s from its end.
            TaskWatch<ServiceResult<int>> watch(runGuarded<int>(
                [&] { return slowAnswer(40s, 1, ended); }, page.get(), true));
            QVERIFY(runToCompletion(clock, watch));
            QVERIFY(!watch.value()->isSuccess());
        }
        page.reset();
        // Goes from 30 s to 45 s, past the end of the call at 40 s, when both watch and page are
        // gone.
        clock.advance(15s);
        QCOMPARE(*ended, 1);
    }

    void errorsBecomeSentences_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // A time-out raised by the call itself reads the same as one from the 30 s limit.
        QTest::newRow("own time-out") << int(ClientError::Kind::Timeout) << "Request timed out. Please try again.";
        QTest::newRow("socket") << int(ClientError::Kind::Socket)
                                << "Network connection error. Please check your internet connection.";
        QTest::newRow("format") << int(ClientError::Kind::Format) << "Invalid data format received from server.";
    }

    void errorsBecomeSentences()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeClock clock;
        QObject page;
        // The error's own text, "connection refused", must not reach the user; each kind maps to
        // its fixed sentence.
        const ClientError error(ClientError::Kind(kind), QStringLiteral("connection refused"));
        int setterCalls = 0;
        TaskWatch<ServiceResult<int>> watch(runGuardedWithLoading<int>(
            [error] { return failing(2s, error); }, &page, [&](bool) { ++setterCalls; }));
        QVERIFY(runToCompletion(clock, watch));
        // The exception ends inside the guard: the caller gets a failed result, not a failed task.
        QVERIFY(!watch.failed());
        QCOMPARE(watch.value()->error(), message);
        // Raised once and lowered once, on an error too, or the page would go on loading.
        QCOMPARE(setterCalls, 2);
        QCOMPARE(presented->shown.size(), 1);
        QCOMPARE(presented->shown.first().second, message);
        // An error ends the guarded call at once, at 2 s, without waiting for the limit.
        QCOMPARE(clock.monotonicNow(), 2000ms);
    }

    void closedPageShowsNothingButStillFails()
    {
        FakeClock clock;
        auto page = std::make_unique<QObject>();
        QPointer<QObject> weak(page.get());
        auto ended = std::make_shared<int>(0);
        TaskWatch<ServiceResult<int>> watch(runGuarded<int>([&] { return slowAnswer(35s, 1, ended); }, weak, true));
        // The page goes at 10 s, well before the limit, so at 30 s there is nothing left to show
        // the message on. The caller still gets the error.
        clock.advance(10s);
        page.reset();
        QVERIFY(runToCompletion(clock, watch));
        QCOMPARE(watch.value()->error(), QStringLiteral("Request timed out. Please try again."));
        QVERIFY(presented->shown.isEmpty());
    }

    void noPageOrNoShowFlagShowsNothing()
    {
        FakeClock clock;
        QObject page;
        auto ended = std::make_shared<int>(0);
        // The two calls each lack one condition for showing a message: the first has a page but no
        // flag, the second the flag but no page.
        TaskWatch<ServiceResult<int>> quiet(runGuarded<int>([&] { return slowAnswer(31s, 1, ended); }, &page, false));
        TaskWatch<ServiceResult<int>> noPage(runGuarded<int>([&] { return slowAnswer(31s, 1, ended); }, nullptr, true));
        // Both calls share one clock and reach their limit together, so a single run has to wait
        // for both.
        QVERIFY(driveFakeClock(clock, [&] { return quiet.done() && noPage.done(); }));
        QVERIFY(!quiet.value()->isSuccess() && !noPage.value()->isSuccess());
        QVERIFY(presented->shown.isEmpty());
    }
};

} // namespace tst_guardedcall_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_guardedcall_ns::TestGuardedCall)
#include "tst_guardedcall.moc"
