/*
 * Drives a dashboard page over fake account, tunnel and network objects and a fake clock, and
 * checks what the page shows, signals and hands on. init() makes fresh fakes, a test sets their
 * fields, and screen() builds the page on first use. press() then runs the connect flow to its
 * end, while tests of a flow in flight hold the config fetch and release it themselves. The
 * message area and the stall dialog flag outlive a single page, so init() and cleanup() put them
 * back between tests. The sizing, visual state and badge tables call ConnectionVisuals directly
 * and need no page.
 */
#include "applocalizations.h"
#include "connectfakescase.h"
#include "connectflow.h"
#include "connectionvisuals.h"
#include "dashboardscreen.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "startuptrace.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace tst_dashboardscreen_ns {

using namespace std::chrono_literals;

// QObject has to stay the first base: moc requires it with multiple inheritance.
class TestDashboardScreen : public QObject, public ConnectFakesCase
{
    Q_OBJECT

    std::unique_ptr<DashboardScreen> m_screen;
    std::unique_ptr<QObject> m_host; // the window's message area
    QStringList m_visited;
    // Filled by the connection made in initTestCase() for the whole run, so init() has to empty it
    // before each test.
    QList<Haptics::Kind> m_haptics;

    // Builds the page on the first call and returns the same one until m_screen is reset. The
    // first call already reports an attached view and the first frame, so a test that needs other
    // conditions changes them afterwards.
    DashboardScreen *screen()
    {
        if (!m_screen) {
            m_screen = std::make_unique<DashboardScreen>();
            m_screen->setAccount(m_account.get());
            m_screen->setTunnel(m_tunnel.get());
            m_screen->setNavigator([this](const QString &path) { m_visited << path; });
            // Stands in for the preparation step and hands the config back unchanged. The config
            // is taken by value, so the coroutine owns it for as long as it runs.
            m_screen->setPreparation([](Json config, bool, std::optional<QString>) -> QCoro::Task<Json> {
                co_return config;
            });
            m_screen->setViewAttached(true);
            m_screen->afterFirstFrame();
        }
        return m_screen.get();
    }

    // Presses the orb and lets the flow run to its end.
    bool press()
    {
        // True needs both: the flow finished while the fake clock was driven, and it did not end
        // in failure. A flow that merely refuses to connect, as when offline, still counts as
        // true.
        TaskWatch<> flow(screen()->runConnect(m_orb.get()));
        return driveFakeClock(*m_clock, [&] { return flow.done(); }) && !flow.failed();
    }

    // A hidden message reads as empty, so an empty expectation means that nothing is on show.
    QString message() const
    {
        KorrinMessenger *messenger = KorrinMessenger::instance();
        return messenger->isVisible() ? messenger->message() : QString();
    }

    // A started attempt with kConfig, the tunnel starting.
    bool startAttempt()
    {
        // The config must be in place before the press, because the flow fetches it. Exactly one
        // toggle must have been recorded, so this suits only the first attempt of a test.
        m_account->config = encode(kConfig);
        if (!press() || m_tunnel->toggles.size() != 1)
            return false;
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        return screen()->verifyPending();
    }

private slots:
    void initTestCase()
    {
        // Connected once, not in init(): a connection per test would record each cue several
        // times.
        QObject::connect(Haptics::instance(), &Haptics::feedback, this, [this](Haptics::Kind k) { m_haptics << k; });
    }

    void init()
    {
        // The fakes come first, since screen() passes their raw pointers to the page.
        makeFakes();
        m_host = std::make_unique<QObject>();
        KorrinMessenger::instance()->attachHost(m_host.get());
        // The messenger is one shared instance; hiding it drops a message left by the previous
        // test.
        KorrinMessenger::instance()->hide();
        m_visited.clear();
        m_haptics.clear();
    }

    void cleanup()
    {
        // The page goes before the fakes it points to.
        m_screen.reset();
        // The open flag is static and can outlast the page, so a temporary page reports the dialog
        // closed. Otherwise the next test would start with a dialog marked open.
        if (DashboardScreen::stallDialogOpen())
            DashboardScreen().stallDialogClosed();
        dropFakes();
    }

    // The flow's reports reach the page: the message in the window's message
    // area with its kind, the haptic cues (the message gives its own), the
    // navigation. (The flow's own rules are in tst_connectflow.)
    void pressReportsReachThePage_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("visited");
        QTest::addColumn<QList<Haptics::Kind>>("haptics");

        AppLocalizations *t = AppLocalizations::instance();
        const QString error = QStringLiteral("KorrinMessengerType.error");
        const QString warning = QStringLiteral("KorrinMessengerType.warning");
        using K = Haptics::Kind;
        // Two error cues: one from the flow and one from the message itself. The signed-out row
        // has only the message's cue.
        QTest::newRow("no network") << "offline" << t->noNetworkConnection() << error << "" << QList<K>{K::error, K::error};
        QTest::newRow("not signed in") << "guestless" << t->loginToContinue() << warning
                                       << "/profile?showLoginGuide=true" << QList<K>{K::warning};
        QTest::newRow("still expired") << "past" << t->membershipExpiredRenew() << warning << "/shop"
                                       << QList<K>{K::error, K::warning};
        QTest::newRow("a start") << "" << "" << "" << "" << QList<K>{K::warning};
    }

    void pressReportsReachThePage()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        QFETCH(QString, visited);
        QFETCH(QList<Haptics::Kind>, haptics);

        m_account->config = encode(kConfig);
        if (setup == QLatin1String("offline"))
            m_network->kinds = {};
        // Every row but "guestless" is signed in, so the other refusals are not hidden behind the
        // login one.
        m_account->authenticated = setup != QLatin1String("guestless");
        if (setup == QLatin1String("past"))
            m_account->apiExpiry = kPast;
        QVERIFY(press());
        // The fetched local hides the method of the same name, hence this->.
        QCOMPARE(this->message(), message);
        if (!kind.isEmpty())
            QCOMPARE(KorrinMessenger::instance()->kindName(), kind);
        QCOMPARE(m_visited.join(QLatin1Char(',')), visited);
        QCOMPARE(m_haptics, haptics);
        // Only the row with an empty setup gets through to a started attempt; the refusals must
        // leave none in progress.
        QCOMPARE(m_screen->connectInProgress(), setup.isEmpty());
    }

    // Without a navigator of its own a screen uses the application's hooks:
    // "go" for the flow's navigation, "push" for the pages the page opens.
    void applicationNavigation()
    {
        QStringList went;
        QStringList opened;
        DashboardScreen::setAppNavigator([&](const QString &path) { went << path; });
        DashboardScreen::setAppPageOpener([&](const QString &path) { opened << path; });
        m_account->authenticated = false;
        {
            // A page of its own, because screen() installs a navigator and the application's hooks
            // would then not be used.
            DashboardScreen page;
            page.setAccount(m_account.get());
            page.setTunnel(m_tunnel.get());
            TaskWatch<> flow(page.runConnect(m_orb.get()));
            QVERIFY(driveFakeClock(*m_clock, [&] { return flow.done(); }));
            page.openPage(QStringLiteral("/register"));
        }
        // The hooks are static and hold references to the two local lists, so they are cleared
        // while the lists still exist.
        DashboardScreen::setAppNavigator({});
        DashboardScreen::setAppPageOpener({});
        QCOMPARE(went, QStringList{QStringLiteral("/profile?showLoginGuide=true")});
        QCOMPARE(opened, QStringList{QStringLiteral("/register")});
    }

    // The page's dialog requests and its view and application state reach
    // the flow's watchdog.
    void stallDialogFollowsThePage()
    {
        QSignalSpy shown(screen(), &DashboardScreen::showStallDialogRequested);
        // Both conditions are taken away before the attempt. The first 8 s pass with neither, the
        // next 8 s with the view attached but the application hidden. ApplicationInactive is then
        // enough, and the dialog is due within 1 s.
        screen()->setViewAttached(false);
        screen()->onAppLifecycleChanged(Qt::ApplicationHidden);
        QVERIFY(startAttempt());
        advance(8s);
        screen()->setViewAttached(true);
        advance(8s);
        QCOMPARE(shown.size(), 0);
        screen()->onAppLifecycleChanged(Qt::ApplicationInactive);
        advance(1s);
        QCOMPARE(shown.size(), 1);
        QVERIFY(DashboardScreen::stallDialogOpen());
    }

    void pageGoneDuringTheFetchEndsQuietly()
    {
        m_account->config = encode(kConfig);
        // Keeps the fetch pending, so the page can be destroyed while the flow is suspended in it.
        // After release() the flow must still finish, without toggling the tunnel.
        m_account->holdConfig = true;
        TaskWatch<> flow(screen()->runConnect(m_orb.get()));
        settle();
        QVERIFY(m_screen->connectRequested());
        QVERIFY(m_screen->orbBusy());
        m_screen.reset();
        m_account->release();
        settle();
        QVERIFY(flow.done());
        QVERIFY(m_tunnel->toggles.isEmpty());
    }

    // A page that goes while its dialog is open takes the dialog along, so
    // the next page can show one again.
    void stallDialogGoesWithItsPage()
    {
        // The spy keeps its count after the sender is destroyed, so it can be read once the page
        // is gone.
        QSignalSpy closed(screen(), &DashboardScreen::closeStallDialogRequested);
        QVERIFY(startAttempt());
        advance(5s);
        QVERIFY(DashboardScreen::stallDialogOpen());
        m_screen.reset();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!DashboardScreen::stallDialogOpen());
    }

    // What the orb and the label are given.
    void orbInputs()
    {
        AppLocalizations *t = AppLocalizations::instance();
        DashboardScreen *s = screen();
        QCOMPARE(s->orbLabel(), QStringLiteral("Disconnected"));
        QCOMPARE(s->orbActionText(), QStringLiteral("Connect"));
        QVERIFY(s->orbEnabled());
        QCOMPARE(s->visualStateText(), QStringLiteral("disconnected"));

        // A request in flight: busy, the connecting texts, no presses.
        m_account->config = encode(kConfig);
        m_account->holdConfig = true;
        TaskWatch<> flow(s->runConnect(m_orb.get()));
        settle();
        QVERIFY(s->orbBusy());
        QVERIFY(!s->orbEnabled());
        QCOMPARE(s->orbActionText(), t->connecting());
        QCOMPARE(s->orbLabel(), t->connecting());
        QCOMPARE(s->labelStateText(), t->connecting());
        QCOMPARE(s->visualStateText(), QStringLiteral("connecting"));
        s->connectOrb(m_orb.get()); // not enabled: ignored
        m_account->release();
        settle();
        QVERIFY(flow.done());
        // One toggle proves that the extra press during the fetch started nothing.
        QCOMPARE(m_tunnel->toggles.size(), 1);

        m_tunnel->setStatus(QStringLiteral("STARTED"));
        QCOMPARE(s->orbLabel(), QStringLiteral("Connected"));
        QCOMPARE(s->labelStateText(), QStringLiteral("Connected"));
        QCOMPARE(s->visualStateText(), QStringLiteral("connected"));
        // The same status, now busy: a running tunnel that is busy is on its way down.
        m_tunnel->setStatus(QStringLiteral("STARTED"), true);
        QCOMPARE(s->labelStateText(), t->disconnecting());
        QCOMPARE(s->visualStateText(), QStringLiteral("disconnecting"));
    }

    void visualState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("state");
        // The status is matched without regard to case.
        QTest::newRow("started, lower case") << "started" << false << "connected";
        QTest::newRow("started busy") << "STARTED" << true << "disconnecting";
        QTest::newRow("starting") << "STARTING" << false << "connecting";
        QTest::newRow("stopping") << "STOPPING" << false << "disconnecting";
        QTest::newRow("stopped busy") << "STOPPED" << true << "connecting";
        QTest::newRow("stopped") << "STOPPED" << false << "disconnected";
        QTest::newRow("invalid") << "INVALID" << false << "disconnected";
        QTest::newRow("empty") << "" << false << "disconnected";
        // Busy with an unrecognised status counts as connecting, as it does for STOPPED; only
        // STARTED turns busy into disconnecting.
        QTest::newRow("unknown busy") << "WARMING" << true << "connecting";
    }

    void visualState()
    {
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(QString, state);
        QCOMPARE(visualStateName(ConnectionVisuals::visualState(status, busy)), state);
    }

    void sizes()
    {
        const double inf = std::numeric_limits<double>::infinity();
        QCOMPARE(ConnectionVisuals::orbDiameter(900, 300, 1200, 1000), 300.0);
        QCOMPARE(ConnectionVisuals::orbDiameter(900, inf, 1200, 1000), 430.0);
        QCOMPARE(ConnectionVisuals::orbDiameter(900, inf, 1200, 400), 232.0);
        QCOMPARE(ConnectionVisuals::orbDiameter(inf, 500, 320, 1000), 320.0);

        // 300 at a ratio of 2 is 600 and yields 640, above the need; at 4 it is 1200 and yields
        // 1024, below it. 128 at 1 stays as it is. An infinite, NaN or zero width gives no decode
        // width.
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(300, 600, 2), std::optional<int>(640));
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(300, 600, 4), std::optional<int>(1024));
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(128, 1536, 1), std::optional<int>(128));
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(inf, 600, 2), std::nullopt);
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(std::nan(""), 600, 2), std::nullopt);
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(0, 600, 2), std::nullopt);

        QVERIFY(ConnectionVisuals::isWideControl(660));
        QVERIFY(!ConnectionVisuals::isWideControl(659.9));
        // NaN counts as wide. A plain "width >= 660" would say otherwise, since ordered
        // comparisons with NaN are false.
        QVERIFY(ConnectionVisuals::isWideControl(std::nan("")));
    }

    void latencyBadge_data()
    {
        QTest::addColumn<bool>("progress");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("badge");
        // A best of -1 means no result yet. The spinner stays while results are due, and once done
        // reaches total, 0 of 0 included, it becomes NoSignal.
        QTest::newRow("no progress") << false << 0 << 0 << -1 << int(ConnectionVisuals::Spinner);
        QTest::newRow("1 of 3, no best") << true << 3 << 1 << -1 << int(ConnectionVisuals::Spinner);
        QTest::newRow("3 of 3, no best") << true << 3 << 3 << -1 << int(ConnectionVisuals::NoSignal);
        QTest::newRow("nothing to probe") << true << 0 << 0 << -1 << int(ConnectionVisuals::NoSignal);
        // A best time shows at once, here after 1 of 3. The limit is inclusive: 2000 is good, 2001
        // is weak.
        QTest::newRow("2000") << true << 3 << 1 << 2000 << int(ConnectionVisuals::GoodSignal);
        QTest::newRow("2001") << true << 3 << 3 << 2001 << int(ConnectionVisuals::WeakSignal);
    }

    void latencyBadge()
    {
        QFETCH(bool, progress);
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(int, best);
        QFETCH(int, badge);
        ConnectionVisuals visuals;
        QCOMPARE(visuals.badge(progress, total, done, best), badge);
    }

    void routeModeSwitch()
    {
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // The mode already in force is asked for, so nothing may reach the tunnel. The real change
        // must then be stored in the account and sent exactly once.
        TaskWatch<> same(screen()->runSetRouteMode(false));
        settle();
        QVERIFY(m_tunnel->routeModes.isEmpty());
        TaskWatch<> change(screen()->runSetRouteMode(true));
        settle();
        QVERIFY(change.done());
        QVERIFY(m_account->global);
        QCOMPARE(m_tunnel->routeModes, QList<bool>{true});
        QVERIFY(!m_screen->routeModeBusy());
    }

    void firstFrameMark()
    {
        // The trace has to begin before screen(), whose first call reports the first frame and so
        // sets the mark.
        StartupTrace::begin();
        screen();
        QVERIFY(StartupTrace::elapsedOf(QStringLiteral("dashboard first frame")).has_value());
    }
};

} // namespace tst_dashboardscreen_ns

LUMVAREN_TEST_MAIN(tst_dashboardscreen_ns::TestDashboardScreen)
#include "tst_dashboardscreen.moc"
// The shared header's moc output, built here once for tst_dashboardcore too (a
// program of its own builds it by itself).
#include "moc_dashboardfakes.cpp"
