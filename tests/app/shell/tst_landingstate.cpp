// The landing screen's staged checks on the fake clock: what becomes ready,
// when the screen leaves, and what goes on in the background afterwards.
#include "approuter.h"
#include "async.h"
#include "fakeclock.h"
#include "landingstate.h"
#include "startuptrace.h"
#include "testmain.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tst_landingstate_ns {

using namespace std::chrono_literals;

namespace landing_test {

// Runs LandingState through its stages with ScriptedChecks in place of the real checks and with
// time moved by hand. ScriptedChecks ends each operation after a set number of fake milliseconds
// and writes down when it began; runUntil jumps the clock from timer to timer until a test's
// condition holds. The expected times are therefore exact sums of operation times and limits, with
// no tolerance. The stage tests set the scripted answers before they start the stages, because a
// call copies its timing when it begins.
constexpr int kHang = -1;

// One operation of the stand-in: how long it takes (kHang: never ends) and
// whether it succeeds.
struct Op
{
    int ms = 0;
    bool ok = true;
};

// A finished guest or shop call changes authenticated or shopFilled, so later stages see what
// earlier ones achieved. Those effects write through this, so the object must outlive the calls it
// started.
class ScriptedChecks final : public LandingChecks
{
public:
    bool korrin = true;
    bool korrinReachable = true;
    bool api = true;
    bool settings = true;
    bool restored = false;
    bool cachedMembership = false;
    bool unavailable = false;
    bool authenticated = false;
    bool shopFilled = false;
    Op startup, auth, guest, shop, settingsLoad;
    QStringList calls; // "name@ms" when each started

    bool hasKorrinProvider() const override { return korrin; }
    // Answers at once and is not written to calls, so it cannot appear in the expected call lists.
    QCoro::Task<bool> readKorrinState() override { co_return true; }
    bool isKorrinReachable() const override { return korrinReachable; }
    bool hasApiProvider() const override { return api; }
    bool hasRestoredSession() const override { return restored; }
    bool isApiUnavailable() const override { return unavailable; }
    bool isAuthenticated() const override { return authenticated; }
    QCoro::Task<bool> runStartup() override { return run(QStringLiteral("startup"), startup, {}); }
    QCoro::Task<bool> checkAuthQuick() override { return run(QStringLiteral("auth"), auth, {}); }
    QCoro::Task<bool> bootstrapGuestSilently() override
    {
        return run(QStringLiteral("guest"), guest, [this] { authenticated = true; });
    }
    QCoro::Task<bool> loadShop() override
    {
        return run(QStringLiteral("shop"), shop, [this] { shopFilled = true; });
    }
    bool hasProductsAndBonuses() const override { return shopFilled; }
    bool hasSettingsProvider() const override { return settings; }
    QCoro::Task<bool> settingsLoaded() override { return run(QStringLiteral("settings"), settingsLoad, {}); }
    bool hasCachedMembership() const override { return cachedMembership; }
    QString versionLabel() const override { return QStringLiteral("v1.2.3"); }

private:
    // The parameters are taken by value because the coroutine needs them after its first wait,
    // when the caller's temporaries are gone. Changing an Op field later does not affect a call
    // already under way.
    QCoro::Task<bool> run(QString name, Op op, std::function<void()> effect)
    {
        // Noted before any wait, so the stamp is the start and not the end: an auth call made when
        // a 100 ms start-up ends reads auth@100.
        calls << QStringLiteral("%1@%2").arg(name).arg(Clock::instance().monotonicNow().count());
        // Nothing opens this latch, so a hung call adds no timer to the clock, and only a limit on
        // the caller's side can move the stages on.
        if (op.ms == kHang) {
            auto never = std::make_shared<Latch>();
            co_await never->wait();
        } else if (op.ms > 0) {
            co_await Async::delay(std::chrono::milliseconds(op.ms));
        }
        // The effect waits for the end of the operation: a guest call started at 150 and taking
        // 300 ms sets authenticated at 450, and a failed one never does.
        if (op.ok && effect)
            effect();
        co_return op.ok;
    }
};

// Moves the fake clock timer by timer until `done` or `limit`.
void runUntil(FakeClock &clock, const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    settle();
    // The limit is a reading of the clock, not a span from now: a call with 20s stops at 20 s even
    // if an earlier call ended at 650 ms. It is checked before each jump, so the last jump can
    // pass it.
    while (!done() && clock.monotonicNow() < limit) {
        const auto next = clock.nextDue();
        if (!next)
            break;
        // An overdue timer would give a negative step; it is raised to zero so the clock never
        // goes back.
        clock.advance(std::max(0ms, *next - clock.monotonicNow()));
        settle();
    }
}

} // namespace landing_test

using namespace landing_test;

class TestLandingState : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a setup that stages() turns into scripted answers. Times are fake
    // milliseconds from 0, and the last column holds only the calls begun by the moment of
    // leaving.
    void stages_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("leavesAt");
        QTest::addColumn<QStringList>("readyAtLeave");
        QTest::addColumn<QStringList>("callsAtLeave");

        QTest::newRow("no account holder") << "noapi" << 0 << QStringList{"app", "simulation"} << QStringList{};
        // The screen leaves as soon as the settings are loaded at 200; start-up begins at that
        // same moment and is still running.
        QTest::newRow("returning user skips ahead")
            << "returning" << 200 << QStringList{"app", "simulation", "account", "privacy"}
            << QStringList{"settings@0", "startup@200"};
        // The settings would take 2000 ms but are given up at 1500. Then start-up runs to 1600,
        // auth to 1650 and the shop to 1850, with no guest call because the user is already
        // authenticated.
        QTest::newRow("returning user, slow settings")
            << "returning-slow-settings" << 1500 + 100 + 50 + 200
            << QStringList{"app", "simulation", "account", "privacy"}
            << QStringList{"settings@0", "startup@1500", "auth@1600", "shop@1650"};
        // All four operations end in turn: 100 + 50 + 300 + 200 = 650.
        QTest::newRow("first run")
            << "first" << 650 << QStringList{"app", "simulation", "account", "privacy"}
            << QStringList{"startup@0", "auth@100", "guest@150", "shop@450"};
        QTest::newRow("no core answers: the engine is not ready")
            << "nocore" << 650 << QStringList{"app", "account", "privacy"}
            << QStringList{"startup@0", "auth@100", "guest@150", "shop@450"};
        QTest::newRow("hung backend") << "hung" << 8000 << QStringList{"app", "simulation"}
                                      << QStringList{"startup@0"};
        // Auth is given up after 8000 ms, so the shop starts at 8100 and is itself given up at
        // 16100. An auth check without an answer is not followed by a guest account.
        QTest::newRow("start-up fine, account calls hang")
            << "auth-hangs" << 100 + 8000 + 8000 << QStringList{"app", "simulation", "account"}
            << QStringList{"startup@0", "auth@100", "shop@8100"};
        // The guest call has a longer limit of 10000 ms: begun at 150, it is given up at 10150,
        // and the shop then uses its full 8000 up to 18150.
        QTest::newRow("guest and shop hang")
            << "guest-hangs" << 100 + 50 + 10000 + 8000 << QStringList{"app", "simulation", "account"}
            << QStringList{"startup@0", "auth@100", "guest@150", "shop@10150"};
        QTest::newRow("no usable endpoint")
            << "unavailable" << 100 << QStringList{"app", "simulation"} << QStringList{"startup@0"};
        QTest::newRow("start-up fails") << "startup-fails" << 100 << QStringList{"app", "simulation"}
                                        << QStringList{"startup@0"};
        // The shop runs from 150 to 350 and fails. That keeps privacy out of the ready list but
        // does not hold the screen back.
        QTest::newRow("empty shop keeps privacy waiting")
            << "empty-shop" << 350 << QStringList{"app", "simulation", "account"}
            << QStringList{"startup@0", "auth@100", "shop@150"};
    }

    void stages()
    {
        QFETCH(QString, setup);
        QFETCH(int, leavesAt);
        QFETCH(QStringList, readyAtLeave);
        QFETCH(QStringList, callsAtLeave);

        // The stamps in calls are read through Clock::instance(), so this clock has to be there
        // before the first call and until the last.
        FakeClock clock;
        ScriptedChecks checks;
        checks.startup = {100, true};
        checks.auth = {50, true};
        checks.guest = {300, true};
        checks.shop = {200, true};
        checks.settingsLoad = {200, true};
        // The setup named first has no branch and runs on the timings above. Any name without a
        // branch would do the same unnoticed, so a new row needs its branch here.
        if (setup == u"noapi") {
            checks.api = false;
        } else if (setup == u"nocore") {
            checks.korrinReachable = false;
        } else if (setup.startsWith(u"returning")) {
            checks.restored = true;
            checks.cachedMembership = true;
            checks.authenticated = true;
            if (setup.endsWith(u"slow-settings"))
                checks.settingsLoad = {2000, true};
        } else if (setup == u"hung") {
            checks.startup = {kHang, true};
        } else if (setup == u"auth-hangs") {
            checks.auth = {kHang, true};
            checks.shop = {kHang, true};
        } else if (setup == u"guest-hangs") {
            checks.guest = {kHang, true};
            checks.shop = {kHang, true};
        } else if (setup == u"unavailable") {
            checks.unavailable = true;
        } else if (setup == u"startup-fails") {
            checks.startup = {100, false};
        } else if (setup == u"empty-shop") {
            checks.authenticated = true;
            checks.shop = {200, false};
        }

        AppRouter router(nullptr);
        LandingState state;
        state.setRouter(&router);
        state.setChecks(&checks);
        // -1 means not left yet; 0 cannot, because the row without an account holder leaves at 0.
        int leftAt = -1;
        QStringList readyThen;
        QStringList callsThen;
        // The lists are copied inside the handler because the stages can go on making calls after
        // the screen has left.
        connect(&state, &LandingState::leavingChanged, &state, [&] {
            leftAt = int(clock.monotonicNow().count());
            readyThen = state.ready();
            callsThen = checks.calls;
        });
        state.runStages();
        runUntil(clock, [&] { return leftAt >= 0; }, 60s);

        QCOMPARE(leftAt, leavesAt);
        QCOMPARE(readyThen, readyAtLeave);
        QCOMPARE(callsThen, callsAtLeave);
        QCOMPARE(state.engineUnreachable(), setup == u"nocore");

        // The fade's end takes the user on.
        state.fadeFinished();
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));
    }

    // Frames swapped on the render thread arrive queued: several can wait
    // in the queue when the first one is handled. The stages start once.
    void queuedFramesStartTheStagesOnce()
    {
        FakeClock clock;
        ScriptedChecks checks;
        checks.startup = {100, true};
        checks.auth = {50, true};
        checks.guest = {300, true};
        checks.shop = {200, true};
        // Never shown, so it swaps no frames of its own and the three signals emitted below are
        // the only ones.
        QQuickWindow window;
        QQuickItem item(window.contentItem());
        LandingState state;
        state.setChecks(&checks);
        bool leaving = false;
        connect(&state, &LandingState::leavingChanged, &state, [&] { leaving = true; });
        state.startAfterFirstFrame(&item);
        state.startAfterFirstFrame(&item);
        for (int frame = 0; frame < 3; ++frame)
            emit window.frameSwapped();
        runUntil(clock, [&] { return leaving; }, 60s);
        // Keeps the clock going after the screen has left, while timers remain, so that a second
        // run of the stages would have time to add its calls to the list.
        runUntil(clock, [] { return false; }, 20s);
        QCOMPARE(checks.calls, (QStringList{"startup@0", "auth@100", "guest@150", "shop@450"}));
    }

    // A start-up run over its limit: the screen leaves at 8 s; when the run ends
    // the account stage follows in the background, and its marks land only
    // while the screen still exists.
    void lateStartupFinishesInTheBackground()
    {
        FakeClock clock;
        ScriptedChecks checks;
        checks.startup = {9000, true};
        checks.auth = {50, true};
        checks.guest = {300, true};
        checks.shop = {200, true};
        checks.settingsLoad = {0, true};
        auto state = std::make_unique<LandingState>();
        state->setChecks(&checks);
        bool leaving = false;
        connect(state.get(), &LandingState::leavingChanged, state.get(), [&] { leaving = true; });
        state->runStages();
        runUntil(clock, [&] { return leaving; }, 60s);
        QCOMPARE(clock.monotonicNow(), 8000ms);
        QCOMPARE(checks.calls, (QStringList{"startup@0"}));

        // This is met at 9000, when the late start-up ends and auth begins.
        runUntil(clock, [&] { return checks.calls.size() >= 2; }, 60s);
        QCOMPARE(checks.calls.value(1), QStringLiteral("auth@9000"));
        QVERIFY(state->ready().contains("account"));
        state.reset(); // the screen is torn down; the work goes on
        // With the state gone, only the checks can show progress: auth ends at 9050, guest at 9350
        // and the shop at 9550.
        runUntil(clock, [&] { return checks.shopFilled; }, 60s);
        QVERIFY(checks.authenticated);
        QCOMPARE(checks.calls.constLast(), QStringLiteral("shop@9350"));
    }

    // Only a restored session with its membership cached, with both state
    // holders there, opens on the dashboard.
    void opensOnDashboard_data()
    {
        QTest::addColumn<bool>("api");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("membership");
        QTest::addColumn<bool>("expected");
        // In the rows below this one each of the four flags is false on its own once, so dropping
        // any one condition would fail a row.
        QTest::newRow("returning user") << true << true << true << true << true;
        QTest::newRow("first start") << true << true << false << false << false;
        QTest::newRow("session without a cached membership") << true << true << true << false << false;
        QTest::newRow("membership without a session") << true << true << false << true << false;
        QTest::newRow("no settings holder") << true << false << true << true << false;
        QTest::newRow("no account holder") << false << true << true << true << false;
    }

    void opensOnDashboard()
    {
        QFETCH(bool, api);
        QFETCH(bool, settings);
        QFETCH(bool, restored);
        QFETCH(bool, membership);
        QFETCH(bool, expected);
        ScriptedChecks checks;
        checks.api = api;
        checks.settings = settings;
        checks.restored = restored;
        checks.cachedMembership = membership;
        QCOMPARE(LandingState::opensOnDashboard(&checks), expected);
        QVERIFY(!LandingState::opensOnDashboard(nullptr));
    }

    // Behind the dashboard the stages run after the window's first frame as
    // on the landing, but that frame is not the landing's and leaving goes
    // nowhere.
    void behindTheDashboard()
    {
        StartupTrace::begin();
        FakeClock clock;
        ScriptedChecks checks;
        checks.restored = true;
        checks.cachedMembership = true;
        checks.authenticated = true;
        checks.startup = {100, true};
        checks.auth = {50, true};
        checks.shop = {200, true};
        checks.settingsLoad = {0, true};
        QQuickWindow window;
        QQuickItem item(window.contentItem());
        AppRouter router(nullptr);
        LandingState state;
        state.setBehindDashboard(true);
        state.setRouter(&router);
        state.setChecks(&checks);
        bool leaving = false;
        connect(&state, &LandingState::leavingChanged, &state, [&] { leaving = true; });
        state.startAfterFirstFrame(&item);
        emit window.frameSwapped();
        // A returning user's screen leaves before the account stages are over, so the wait also
        // needs the shop, which ends at 350.
        runUntil(clock, [&] { return leaving && checks.shopFilled; }, 60s);
        QCOMPARE(state.ready(), (QStringList{"app", "simulation", "account", "privacy"}));
        QCOMPARE(checks.calls, (QStringList{"settings@0", "startup@0", "auth@100", "shop@150"}));
        QVERIFY(!StartupTrace::elapsedOf(QStringLiteral("landing first frame")));
        // In this mode the end of the fade does not navigate: the router keeps its first location,
        // where stages() sees it move to the dashboard.
        state.fadeFinished();
        QCOMPARE(router.location(), QStringLiteral("/"));
    }

    // A second leave before the scheduled step replaces the first; a check
    // never returns to waiting nor counts twice.
    void leaveAndMarks()
    {
        FakeClock clock;
        LandingState state;
        int changes = 0;
        connect(&state, &LandingState::leavingChanged, &state, [&] { ++changes; });
        state.leave();
        state.leave();
        // No time passes, but a step due right now gets to run. Two pending steps would both run
        // here and give two changes.
        clock.advance(0ms);
        settle();
        QCOMPARE(changes, 1);
        state.markReady("app");
        state.markReady("app");
        QCOMPARE(state.ready(), QStringList{"app"});
    }
};

} // namespace tst_landingstate_ns

LUMVAREN_TEST_MAIN(tst_landingstate_ns::TestLandingState)
#include "tst_landingstate.moc"
