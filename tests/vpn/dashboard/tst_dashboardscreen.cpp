/*
 * Runs a DashboardScreen against a fake clock, network, account and tunnel, and checks what a
 * press of the orb leads to: messages, navigation, tunnel toggles, stored configurations and the
 * slow-connection dialog. A test scripts the fakes, lets screen() build the page, presses the orb
 * and then moves time by hand; the expectations are read from what the fakes recorded. init()
 * rebuilds the fakes for each test or data row, and cleanup() takes the screen down before the
 * objects it points to. The messenger and the open-dialog flag are shared by the whole process, so
 * both are cleared between tests.
 */
#include "applocalizations.h"
#include "connectionvisuals.h"
#include "dashboardfakes.h"
#include "dashboardscreen.h"
#include "fakeconnectivity.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "startuptrace.h"
#include "taskrunner.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The expiry rows need the current time to fall between these two instants; outside that range
// "past" and "renews" would no longer differ.
const QString kPast = QStringLiteral("2025-06-01T00:00:00Z");
const QString kFuture = QStringLiteral("2027-06-01T00:00:00Z");

// Base64 is plain ASCII, so going through Latin-1 loses nothing, whatever bytes the JSON holds.
QString encode(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

// fromBase64 skips characters outside the alphabet instead of failing, so this suits text known to
// be well formed.
QByteArray decode(const QString &encoded)
{
    return QByteArray::fromBase64(encoded.toLatin1());
}

// A configuration whose core cache file is on.
const QByteArray kConfig = R"({"log":{"level":"info"},"experimental":{"cache_file":{"enabled":true,"path":"cache.db"}},"outbounds":[]})";
// The tag "n2" tells this configuration from kConfig, whose outbounds are empty. Its cache file is
// on, so a sent copy with it off must have been changed on the way.
const QByteArray kFetched = R"({"experimental":{"cache_file":{"enabled":true}},"outbounds":[{"tag":"n2"}]})";

} // namespace

// Qt Test runs the private slots; a slot ending in _data supplies the rows for the slot of the
// same name, and init() and cleanup() surround every row.
class TestDashboardScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> m_clock;
    // ConnectivityWatcher gets a raw pointer to this object, so the instance has to be cleared
    // before the next init() replaces it.
    std::unique_ptr<FakeConnectivity> m_network;
    std::unique_ptr<FakeDashboardAccount> m_account;
    std::unique_ptr<FakeDashboardTunnel> m_tunnel;
    // Null until screen() is first called. Declared after the account and the tunnel, it is also
    // destroyed before them if cleanup() did not do it.
    std::unique_ptr<DashboardScreen> m_screen;
    std::unique_ptr<QObject> m_orb;  // the orb item a press comes from
    std::unique_ptr<QObject> m_host; // the window's message area
    // Paths handed to the navigator, in order; nothing is really opened.
    QStringList m_visited;
    QList<Haptics::Kind> m_haptics;

    // Building on first use lets a test script the fakes before the screen sees them. Later calls
    // return the same object, but a call after m_screen.reset() would build a second page, so
    // tests that drop the page do not call this again.
    DashboardScreen *screen()
    {
        if (!m_screen) {
            m_screen = std::make_unique<DashboardScreen>();
            m_screen->setAccount(m_account.get());
            m_screen->setTunnel(m_tunnel.get());
            m_screen->setNavigator([this](const QString &path) { m_visited << path; });
            // Hands the configuration through unchanged, so a toggle's text can be compared
            // directly with what the account supplied. The lambda captures nothing and takes its
            // arguments by value, so the coroutine does not depend on the lambda's lifetime.
            m_screen->setPreparation([](QString config, bool, std::optional<QString>) -> QCoro::Task<QString> {
                co_return config;
            });
            // Without an attached view the stall dialog is held back, see
            // stallDialogWaitsForAView().
            m_screen->setViewAttached(true);
            m_screen->afterFirstFrame();
        }
        return m_screen.get();
    }

    // Presses the orb and lets the flow run to its end.
    bool press()
    {
        // True means only that the flow ended without failing. A press that stops early, for
        // example with no network, also returns true, so callers check the toggles or the message
        // as well.
        TaskWatch<> flow(screen()->runConnect(m_orb.get()));
        // done() is driven to true first, so failed() is asked only of a flow that has ended.
        return driveFakeClock(*m_clock, [&] { return flow.done(); }) && !flow.failed();
    }

    // Settling after the clock step gives work woken by due timers a chance to run before the
    // caller compares anything.
    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        settle();
    }

    // An empty result means nothing is on display; a text left in a hidden messenger is not
    // mistaken for a current one.
    QString message() const
    {
        KorrinMessenger *messenger = KorrinMessenger::instance();
        return messenger->isVisible() ? messenger->message() : QString();
    }

    // A started attempt with kConfig, the tunnel starting.
    bool startAttempt()
    {
        m_account->config = encode(kConfig);
        // The count must be exactly one, so this helper serves only for the first start of a test;
        // a second call would see two toggles and return false.
        if (!press() || m_tunnel->toggles.size() != 1)
            return false;
        // The second argument is the tunnel's busy flag.
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        // The check is armed and its five seconds are still whole here, so callers count from this
        // return: 4999 ms is before the check and one more millisecond reaches it.
        return screen()->verifyPending();
    }

private slots:
    void initTestCase()
    {
        // Connected once for the whole run. Doing this in init() would add a connection per test,
        // and each feedback would then be recorded several times.
        QObject::connect(Haptics::instance(), &Haptics::feedback, this, [this](Haptics::Kind k) { m_haptics << k; });
    }

    void init()
    {
        // The clock comes first and leaves last in cleanup(), so whatever is timed by it lives
        // inside its lifetime.
        m_clock = std::make_unique<FakeClock>();
        m_network = std::make_unique<FakeConnectivity>();
        ConnectivityWatcher::setInstance(m_network.get());
        m_account = std::make_unique<FakeDashboardAccount>();
        m_tunnel = std::make_unique<FakeDashboardTunnel>();
        m_orb = std::make_unique<QObject>();
        m_host = std::make_unique<QObject>();
        KorrinMessenger::instance()->attachHost(m_host.get());
        // The messenger outlives the tests; hiding it keeps a message from the previous test out
        // of message().
        KorrinMessenger::instance()->hide();
        m_visited.clear();
        m_haptics.clear();
    }

    void cleanup()
    {
        // The screen holds raw pointers to the account and the tunnel, and its navigator captures
        // this object, so it has to go before they do.
        m_screen.reset();
        // The flag is static, so a test that stopped halfway could leave it set and affect the
        // next one's dialog. A temporary screen is enough to clear it.
        if (DashboardScreen::stallDialogOpen())
            DashboardScreen().stallDialogClosed();
        ConnectivityWatcher::setInstance(nullptr);
        m_tunnel.reset();
        m_account.reset();
        m_clock.reset();
    }

    // Each way the press ends early, and the ones that go on to a start.
    void pressOutcomes_data()
    {
        // "setup" is a list of words separated by spaces that pressOutcomes() turns into fake
        // state. The last three columns are exact call counts, so a needless read or refresh fails
        // a row too.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("visited");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<int>("configReads");
        QTest::addColumn<int>("refreshes");

        // Expected texts come from the same localization object the screen's messages are compared
        // with, so these rows do not depend on the language.
        AppLocalizations *t = AppLocalizations::instance();
        const QString error = QStringLiteral("KorrinMessengerType.error");
        const QString warning = QStringLiteral("KorrinMessengerType.warning");
        QTest::newRow("no network") << "offline" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        QTest::newRow("no network while running: the check comes first")
            << "offline running" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        // A list holding only the kind "none" is treated like an empty list, not as one usable
        // network.
        QTest::newRow("only none reported") << "none" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        // Stopping needs no configuration: one toggle, with zero reads and zero refreshes.
        QTest::newRow("running: stop only") << "running" << "" << "" << "" << 1 << 0 << 0;
        QTest::newRow("no account state") << "noapi" << t->serviceUnavailable() << error << "" << 0 << 0 << 0;
        QTest::newRow("not signed in") << "guestless" << t->loginToContinue() << warning
                                       << "/profile?showLoginGuide=true" << 0 << 0 << 0;
        // Missing membership is decided before expiry. The expiry is past here as well, yet the
        // refresh count stays 0, while the next row, with membership, refreshes once.
        QTest::newRow("no membership, expired: no refresh")
            << "lapsed" << t->activateMembershipRequired() << warning << "/shop" << 0 << 0 << 0;
        QTest::newRow("still expired after the refresh")
            << "past" << t->membershipExpiredRenew() << warning << "/shop" << 0 << 0 << 1;
        QTest::newRow("stored expiry past, the refresh renews") << "past renews" << "" << "" << "" << 1 << 1 << 1;
        QTest::newRow("refresh fails: the attempt goes on") << "past refreshfails" << "" << "" << "" << 1 << 1 << 1;
        // The account's own expiry wins over the one in the settings, so a future value there
        // avoids even the refresh; the next row shows the settings value deciding when the account
        // has none.
        QTest::newRow("stored expiry past but the account's own is future")
            << "settingspast apifuture" << "" << "" << "" << 1 << 1 << 0;
        QTest::newRow("settings expiry used when the account has none")
            << "settingspast" << t->membershipExpiredRenew() << warning << "/shop" << 0 << 0 << 1;
        QTest::newRow("unparsable expiry is not expired") << "garbled" << "" << "" << "" << 1 << 1 << 0;
        QTest::newRow("connectivity unknown counts as a network") << "monitorfails" << "" << "" << "" << 1 << 1 << 0;
        // Here the read gives no value, in the next row an empty text; both end after one read
        // with the same message.
        QTest::newRow("no configuration at all")
            << "noconfig" << t->serviceConfigUnavailable() << error << "" << 0 << 1 << 0;
        QTest::newRow("empty configuration, nothing earlier")
            << "emptyconfig" << t->serviceConfigUnavailable() << error << "" << 0 << 1 << 0;
    }

    void pressOutcomes()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        QFETCH(QString, visited);
        QFETCH(int, toggles);
        QFETCH(int, configReads);
        QFETCH(int, refreshes);

        // Whole words are matched, not substrings: "settingspast apifuture" becomes two entries,
        // so the test for "past" below stays false and only the settings expiry is set to kPast.
        const QStringList s = setup.split(QLatin1Char(' '));
        m_account->config = encode(kConfig);
        if (s.contains(QLatin1String("offline")))
            m_network->kinds = {};
        if (s.contains(QLatin1String("none")))
            m_network->kinds = {ConnectivityKind::none};
        if (s.contains(QLatin1String("monitorfails")))
            m_network->fails = true;
        if (s.contains(QLatin1String("running")))
            m_tunnel->setStatus(QStringLiteral("STARTED"));
        m_account->api = !s.contains(QLatin1String("noapi"));
        m_account->authenticated = !s.contains(QLatin1String("guestless"));
        // All three fields are set so that the row can show which check comes first; with
        // membership alone missing, the order would not be visible.
        if (s.contains(QLatin1String("lapsed"))) {
            m_account->membership = false;
            m_account->expired = true;
            m_account->apiExpiry = kPast;
        }
        if (s.contains(QLatin1String("past")))
            m_account->apiExpiry = kPast;
        if (s.contains(QLatin1String("apifuture")))
            m_account->apiExpiry = kFuture;
        if (s.contains(QLatin1String("settingspast")))
            m_account->settingsExpiry = kPast;
        if (s.contains(QLatin1String("renews")))
            m_account->onRefresh = [this] { m_account->apiExpiry = kFuture; };
        m_account->refreshFails = s.contains(QLatin1String("refreshfails"));
        if (s.contains(QLatin1String("garbled")))
            m_account->apiExpiry = QStringLiteral("next spring");
        // reset() leaves no value at all, whereas assigning QString() below leaves a value that is
        // empty.
        if (s.contains(QLatin1String("noconfig")))
            m_account->config.reset();
        if (s.contains(QLatin1String("emptyconfig")))
            m_account->config = QString();

        // The screen is built only now, with the fakes fully scripted.
        screen();
        QVERIFY(press());
        // The fetched column named message hides the member function, hence the explicit this.
        QCOMPARE(this->message(), message);
        // The kind is compared only where a message is expected; without one there is nothing for
        // it to describe.
        if (!kind.isEmpty())
            QCOMPARE(KorrinMessenger::instance()->kindName(), kind);
        QCOMPARE(m_visited.join(QLatin1Char(',')), visited);
        QCOMPARE(m_tunnel->toggles.size(), toggles);
        QCOMPARE(m_account->configReads, configReads);
        QCOMPARE(m_account->refreshes, refreshes);
        // The log is cleared once per press in every row, including those that stop at the first
        // check.
        QCOMPARE(m_tunnel->logClears, 1);

        // A stop also counts one toggle, so the running rows have to be excluded to single out
        // real starts.
        const bool started = toggles == 1 && !s.contains(QLatin1String("running"));
        // A start leaves the attempt open with its check armed; every early
        // exit leaves both flags clear and nothing pending.
        QCOMPARE(m_screen->connectInProgress(), started);
        QVERIFY(!m_screen->connectRequested());
        QCOMPARE(m_screen->verifyPending(), started);
        if (s.contains(QLatin1String("running"))) {
            QVERIFY(!m_screen->stallTimerPending());
            // The toggle that stops the tunnel carries an empty configuration.
            QCOMPARE(m_tunnel->toggles.value(0), QString()); // nothing fetched before
        }
        // The encoded text waits in the screen until the check decides whether it is stored.
        if (started)
            QCOMPARE(m_screen->pendingConfig(), m_account->config);
        if (s.contains(QLatin1String("offline")))
            QCOMPARE(m_haptics.value(0), Haptics::Kind::error);
    }

    // The first attempt leaves a known good text behind; the second press then reads an empty one
    // and sends the earlier text instead. The "emptyconfig" row of pressOutcomes() is the
    // counterpart with nothing to fall back on.
    void emptyConfigurationFallsBackToTheLastOne()
    {
        QVERIFY(startAttempt());
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // Five seconds let the start check run and close the first attempt before the tunnel is
        // stopped.
        advance(5s);
        m_tunnel->setStatus(QStringLiteral("STOPPED"));

        m_account->config = QString();
        QVERIFY(press());
        QCOMPARE(m_tunnel->toggles.size(), 2);
        QCOMPARE(m_tunnel->toggles.at(1), encode(kConfig));
        QVERIFY(m_screen->connectInProgress());
    }

    void pageGoneDuringTheFetchEndsQuietly()
    {
        m_account->config = encode(kConfig);
        m_account->holdConfig = true;
        // press() would not work here: it drives the clock until the flow is done, and the flow
        // cannot end while the configuration is held.
        TaskWatch<> flow(screen()->runConnect(m_orb.get()));
        settle();
        QVERIFY(m_screen->connectRequested());
        QVERIFY(m_screen->orbBusy());
        // The page is destroyed while its coroutine waits, and only then is the answer released.
        // The resumed flow has to notice this, finish and leave the tunnel alone.
        m_screen.reset();
        m_account->release();
        settle();
        QVERIFY(flow.done());
        QVERIFY(m_tunnel->toggles.isEmpty());
    }

    void orbGoneDuringTheFetchClearsTheAttempt()
    {
        m_account->config = encode(kConfig);
        m_account->holdConfig = true;
        TaskWatch<> flow(screen()->runConnect(m_orb.get()));
        settle();
        QVERIFY(m_screen->connectInProgress());
        // Only the orb goes, the page stays. The flow must therefore also clear its flags, or the
        // page would look busy for good, and it shows no message because nothing went wrong for
        // the user.
        m_orb.reset();
        m_account->release();
        settle();
        QVERIFY(flow.done());
        QVERIFY(m_tunnel->toggles.isEmpty());
        QVERIFY(!m_screen->connectInProgress());
        QVERIFY(!m_screen->connectRequested());
        QVERIFY(message().isEmpty());
    }

    // What the tunnel does 5 s after the start decides the check.
    void startCheck_data()
    {
        QTest::addColumn<QString>("at5s");
        QTest::addColumn<bool>("retried");
        QTest::addColumn<bool>("saved");
        // A retry keeps the attempt open, so both the stopped and the invalid row expect true
        // here.
        QTest::addColumn<bool>("stillInProgress");

        QTest::newRow("started: stored") << "STARTED" << false << true << false;
        QTest::newRow("starting: looked at again") << "STARTING" << false << false << true;
        QTest::newRow("stopped: one retry") << "STOPPED" << true << false << true;
        QTest::newRow("invalid counts as stopped") << "INVALID" << true << false << true;
    }

    void startCheck()
    {
        QFETCH(QString, at5s);
        QFETCH(bool, retried);
        QFETCH(bool, saved);
        QFETCH(bool, stillInProgress);

        // One fetched text is ready for the retry; the rows that do not retry leave it unused.
        m_account->fetched = {encode(kFetched)};
        QVERIFY(startAttempt());
        // The status is set right away, not at 5 s. With "STOPPED" the count is still 1 at 4999
        // ms, which shows that the check acts on its timer and not on the status change.
        m_tunnel->setStatus(at5s);
        advance(4999ms);
        QCOMPARE(m_tunnel->toggles.size(), 1);
        advance(1ms);
        QCOMPARE(m_tunnel->toggles.size(), retried ? 2 : 1);
        QCOMPARE(m_account->saved, saved ? QStringList{encode(kConfig)} : QStringList());
        QCOMPARE(m_screen->connectInProgress(), stillInProgress);
        // fetchPersist records the flag of each fetch. The retry fetches once with false, so the
        // text is not stored by the fetch itself.
        QCOMPARE(m_account->fetchPersist, retried ? QList<bool>{false} : QList<bool>());
        // Looking again re-arms the same check, while a retry moves on to a check of its own; the
        // two are not pending together.
        QCOMPARE(m_screen->verifyPending(), at5s == QLatin1String("STARTING"));
        QCOMPARE(m_screen->retryVerifyPending(), retried);
    }

    // The retry's configuration has the cache file off; it is stored only
    // when the retry comes up, and then as fetched.
    void retry_data()
    {
        QTest::addColumn<QString>("retryOutcome");
        QTest::newRow("comes up") << "STARTED";
        QTest::newRow("stays down") << "STOPPED";
    }

    void retry()
    {
        QFETCH(QString, retryOutcome);
        m_account->fetched = {encode(kFetched)};
        QVERIFY(startAttempt());
        m_tunnel->setStatus(QStringLiteral("STOPPED"));
        advance(5s);
        QCOMPARE(m_tunnel->toggles.size(), 2);
        // The sent text is parsed, not compared as a string, because it differs from kFetched in
        // one value.
        const auto sent = JsonText::parse(decode(m_tunnel->toggles.at(1)));
        QVERIFY(sent);
        QVERIFY((*sent)["experimental"]["cache_file"]["enabled"] == Json(false));
        QVERIFY((*sent)["outbounds"][0]["tag"] == Json("n2"));
        // The cache file is switched off only in the copy that is sent; the remembered text is
        // still exactly what was fetched.
        QCOMPARE(m_screen->lastConfig(), encode(kFetched));
        // Sending is not enough to store it; that waits for the second check.
        QVERIFY(m_account->saved.isEmpty());

        // From here the retry's own five seconds run, so the outcome is decided 10 s after the
        // first start.
        m_tunnel->setStatus(retryOutcome);
        advance(5s);
        const bool up = retryOutcome == QLatin1String("STARTED");
        QCOMPARE(m_account->saved, up ? QStringList{encode(kFetched)} : QStringList());
        QCOMPARE(message(), up ? QString() : AppLocalizations::instance()->startServiceFailed());
        // Success and failure both end the attempt and drop the kept retry text.
        QVERIFY(!m_screen->connectInProgress());
        QVERIFY(!m_screen->pendingRetryConfig());
        // Exactly one retry, whatever happens next.
        advance(30s);
        QCOMPARE(m_tunnel->toggles.size(), 2);
    }

    // No fetched text is scripted, so the retry has nothing to send: the toggle count stays at 1
    // and the failure is reported at the first check.
    void stoppedStartWithoutAFreshConfiguration()
    {
        QVERIFY(startAttempt());
        m_tunnel->setStatus(QStringLiteral("STOPPED"));
        advance(5s);
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QCOMPARE(message(), AppLocalizations::instance()->startServiceFailed());
        QVERIFY(!m_screen->connectInProgress());
        QVERIFY(m_account->saved.isEmpty());
    }

    void stoppedStartWithTheCachedMembershipExpired()
    {
        m_account->fetched = {encode(kFetched)};
        QVERIFY(startAttempt());
        // Set only after the start, so it is the check at 5 s that meets the expired membership
        // and not the press.
        m_account->cachedExpired = true;
        m_tunnel->setStatus(QStringLiteral("STOPPED"));
        advance(5s);
        // The refresh changes nothing here, so the flow ends at the shop without fetching: one
        // refresh, no fetch, no second toggle.
        QCOMPARE(m_account->refreshes, 1);
        QVERIFY(m_account->fetchPersist.isEmpty());
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QCOMPARE(message(), AppLocalizations::instance()->membershipExpiredRenew());
        QCOMPARE(m_visited, QStringList{QStringLiteral("/shop")});
        QVERIFY(!m_screen->connectInProgress());
    }

    // A tunnel that keeps starting is looked at every 5 s for a minute.
    void startingIsCheckedForAMinute()
    {
        QVERIFY(startAttempt());
        // At 55 s eleven looks have passed and another is armed. The step to 60 s makes the
        // twelfth the last: the attempt ends without a retry and nothing is stored.
        advance(55s);
        QVERIFY(m_screen->verifyPending());
        QVERIFY(m_screen->connectInProgress());
        advance(5s);
        QVERIFY(!m_screen->verifyPending());
        QVERIFY(!m_screen->connectInProgress());
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QVERIFY(m_account->saved.isEmpty());
    }

    void refusedStartArmsNoCheck()
    {
        // The fake still records the toggle but refuses the start, so the count is 1 although no
        // attempt stays open. Ten seconds later, twice the check's delay, it has not grown.
        m_tunnel->acceptStart = false;
        m_account->config = encode(kConfig);
        QVERIFY(press());
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QVERIFY(!m_screen->verifyPending());
        QVERIFY(!m_screen->connectInProgress());
        advance(10s);
        QCOMPARE(m_tunnel->toggles.size(), 1);
    }

    // The slow-connection dialog: once per pending episode, closed when the
    // tunnel comes up, never for a start under 5 s.
    void stallDialog()
    {
        // The spies call screen(), so the page exists before the attempt and no signal can be
        // missed.
        QSignalSpy shown(screen(), &DashboardScreen::showStallDialogRequested);
        QSignalSpy closed(screen(), &DashboardScreen::closeStallDialogRequested);
        QObject dialog;

        QVERIFY(startAttempt());
        advance(4999ms);
        QCOMPARE(shown.size(), 0);
        advance(1ms);
        QCOMPARE(shown.size(), 1);
        // The flag is up as soon as the dialog is requested, before the built object is handed
        // over.
        QVERIFY(DashboardScreen::stallDialogOpen());
        screen()->stallDialogBuilt(&dialog);

        // Closed by hand: not again in this episode.
        screen()->stallDialogClosed();
        // Reporting "STARTING" again does not begin a new episode, so the following 20 s bring no
        // second request.
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        advance(20s);
        QCOMPARE(shown.size(), 1);
        // Closing by hand needs no close request, as the dialog is already gone.
        QCOMPARE(closed.size(), 0);

        // Up: the episode ends. The next one shows it again, and coming up
        // closes an open dialog.
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // No time passes between the two states; reaching "STARTED" is enough to end the episode,
        // and the new one waits its full 5 s again.
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        advance(5s);
        QCOMPARE(shown.size(), 2);
        screen()->stallDialogBuilt(&dialog);
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // A total of one also shows that the earlier "STARTED", with no dialog open, asked for no
        // closing.
        QCOMPARE(closed.size(), 1);
    }

    // A page that goes while its dialog is open takes the dialog along, so
    // the next page can show one again.
    void stallDialogGoesWithItsPage()
    {
        QSignalSpy closed(screen(), &DashboardScreen::closeStallDialogRequested);
        QVERIFY(startAttempt());
        advance(5s);
        QVERIFY(DashboardScreen::stallDialogOpen());
        m_screen.reset();
        // The spy keeps what it recorded after its sender is gone. The request has to be emitted
        // while the screen is being destroyed, before QObject drops the connections.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!DashboardScreen::stallDialogOpen());
    }

    void stallDialogNotForAShortStart()
    {
        QSignalSpy shown(screen(), &DashboardScreen::showStallDialogRequested);
        QVERIFY(startAttempt());
        advance(3s);
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // Waiting far beyond 5 s shows that the timer was cancelled by the start and not merely
        // late.
        advance(30s);
        QCOMPARE(shown.size(), 0);
    }

    void stallDialogWaitsForTheForeground()
    {
        QSignalSpy shown(screen(), &DashboardScreen::showStallDialogRequested);
        screen()->onAppLifecycleChanged(Qt::ApplicationHidden);
        QVERIFY(startAttempt());
        advance(20s);
        QCOMPARE(shown.size(), 0);
        // Holding the dialog back does not use up the episode. One second after the return it is
        // shown, so the 5 s wait is not started over either.
        screen()->onAppLifecycleChanged(Qt::ApplicationActive);
        advance(1s);
        QCOMPARE(shown.size(), 1);
    }

    void stallDialogWaitsForAView()
    {
        QSignalSpy shown(screen(), &DashboardScreen::showStallDialogRequested);
        // screen() attaches the view when it builds the page, so it has to be detached again
        // before the start.
        screen()->setViewAttached(false);
        QVERIFY(startAttempt());
        advance(8s);
        QCOMPARE(shown.size(), 0);
        screen()->setViewAttached(true);
        advance(1s);
        QCOMPARE(shown.size(), 1);
    }

    // The pending condition, in its order.
    void connectPending_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("pending");
        QTest::newRow("started busy") << "STARTED" << true << false;
        QTest::newRow("stopping") << "STOPPING" << true << false;
        QTest::newRow("starting") << "STARTING" << false << true;
        QTest::newRow("stopped idle") << "STOPPED" << false << false;
        QTest::newRow("stopped busy: preparing a start") << "STOPPED" << true << true;
        QTest::newRow("invalid busy") << "INVALID" << true << true;
        // An unknown status is not pending even when busy, although visualState_data() expects
        // "connecting" for the same input; the two rules are separate.
        QTest::newRow("unknown busy") << "WARMING" << true << false;
    }

    void connectPending()
    {
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(bool, pending);
        // The status is set before screen() builds the page, so the result has to come from
        // reading the tunnel and not from a change signal.
        m_tunnel->setStatus(status, busy);
        QCOMPARE(screen()->isConnectPending(), pending);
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
        // Holding the configuration freezes the flow in the middle of a request, so the busy texts
        // can be examined at rest.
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
        // One toggle in total: the flow's own. The press made while the orb was disabled added
        // none.
        QCOMPARE(m_tunnel->toggles.size(), 1);

        // The texts follow the status at once; no clock step is needed, even though the start
        // check has not run yet.
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        QCOMPARE(s->orbLabel(), QStringLiteral("Connected"));
        QCOMPARE(s->labelStateText(), QStringLiteral("Connected"));
        QCOMPARE(s->visualStateText(), QStringLiteral("connected"));
        // A tunnel that is up and busy is on its way down.
        m_tunnel->setStatus(QStringLiteral("STARTED"), true);
        QCOMPARE(s->labelStateText(), t->disconnecting());
        QCOMPARE(s->visualStateText(), QStringLiteral("disconnecting"));
    }

    void visualState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("state");
        // Case does not matter for the status text.
        QTest::newRow("started, lower case") << "started" << false << "connected";
        QTest::newRow("started busy") << "STARTED" << true << "disconnecting";
        QTest::newRow("starting") << "STARTING" << false << "connecting";
        QTest::newRow("stopping") << "STOPPING" << false << "disconnecting";
        QTest::newRow("stopped busy") << "STOPPED" << true << "connecting";
        QTest::newRow("stopped") << "STOPPED" << false << "disconnected";
        QTest::newRow("invalid") << "INVALID" << false << "disconnected";
        QTest::newRow("empty") << "" << false << "disconnected";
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
        // Infinity is what a side without a limit passes in. With it as second argument the fourth
        // decides between 430 and 232, and an infinite first argument still gives a finite result,
        // 320.
        const double inf = std::numeric_limits<double>::infinity();
        QCOMPARE(ConnectionVisuals::orbDiameter(900, 300, 1200, 1000), 300.0);
        QCOMPARE(ConnectionVisuals::orbDiameter(900, inf, 1200, 1000), 430.0);
        QCOMPARE(ConnectionVisuals::orbDiameter(900, inf, 1200, 400), 232.0);
        QCOMPARE(ConnectionVisuals::orbDiameter(inf, 500, 320, 1000), 320.0);

        // 300 times 2 is 600 and comes back as 640; 300 times 4 is 1200 but yields only 1024; 128
        // times 1 stays 128. Infinite, NaN and zero widths give no value at all.
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(300, 600, 2), std::optional<int>(640));
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(300, 600, 4), std::optional<int>(1024));
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(128, 1536, 1), std::optional<int>(128));
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(inf, 600, 2), std::nullopt);
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(std::nan(""), 600, 2), std::nullopt);
        QCOMPARE(ConnectionVisuals::poseDecodeWidth(0, 600, 2), std::nullopt);

        // The limit of 660 is included. NaN counts as wide, which a plain width >= 660 would not
        // give, since every ordered comparison with NaN is false.
        QVERIFY(ConnectionVisuals::isWideControl(660));
        QVERIFY(!ConnectionVisuals::isWideControl(659.9));
        QVERIFY(ConnectionVisuals::isWideControl(std::nan("")));
    }

    void latencyBadge_data()
    {
        QTest::addColumn<bool>("progress");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        // -1 stands for no best latency yet.
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("badge");
        QTest::newRow("no progress") << false << 0 << 0 << -1 << int(ConnectionVisuals::Spinner);
        QTest::newRow("1 of 3, no best") << true << 3 << 1 << -1 << int(ConnectionVisuals::Spinner);
        QTest::newRow("3 of 3, no best") << true << 3 << 3 << -1 << int(ConnectionVisuals::NoSignal);
        // With 0 of 0 done there is nothing left to wait for, so the spinner must not stay.
        QTest::newRow("nothing to probe") << true << 0 << 0 << -1 << int(ConnectionVisuals::NoSignal);
        // A best value counts as soon as it exists, here after 1 of 3 probes; 2000 is still good
        // and 2001 is weak.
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

    void disableCacheFile_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // "same" for the input unchanged

        QTest::newRow("cache file switched off")
            << encode(R"({"a":1,"experimental":{"cache_file":{"enabled":true,"path":"x"}}})")
            << encode(R"({"a":1,"experimental":{"cache_file":{"enabled":false,"path":"x"}}})");
        QTest::newRow("enabled added when missing")
            << encode(R"({"experimental":{"cache_file":{}}})") << encode(R"({"experimental":{"cache_file":{"enabled":false}}})");
        // Spaces go, but the key order b before a and the number form 2.0 survive the round trip.
        QTest::newRow("no experimental: re-encoded as is")
            << encode("{ \"b\" : 2.0, \"a\": 1 }") << encode(R"({"b":2.0,"a":1})");
        QTest::newRow("experimental without cache file") << encode(R"({"experimental":{"clash_api":{}}})")
                                                         << encode(R"({"experimental":{"clash_api":{}}})");
        // Blanks and "!" are outside the base64 alphabet, so decoding here has to be strict; a
        // lenient decoder would skip them and go on.
        QTest::newRow("not base64") << "not base64 at all!" << "same";
        // 0xC3 opens a two-byte sequence, and 0x28 is no valid second byte.
        QTest::newRow("bad UTF-8") << encode("{\"a\":\"\xC3\x28\"}") << "same";
        QTest::newRow("not JSON") << encode("{oops") << "same";
        // An unexpected shape is handed back as it came, not repaired or replaced.
        QTest::newRow("experimental not an object") << encode(R"({"experimental":[1]})") << "same";
        QTest::newRow("cache file not an object") << encode(R"({"experimental":{"cache_file":true}})") << "same";
    }

    void disableCacheFile()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The function is static, so no screen is built for these rows.
        QCOMPARE(DashboardScreen::disableCacheFile(input), expected == QLatin1String("same") ? input : expected);
    }

    void routeModeSwitch()
    {
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // Asking for the mode already in force must not reach the tunnel.
        TaskWatch<> same(screen()->runSetRouteMode(false));
        settle();
        QVERIFY(m_tunnel->routeModes.isEmpty());
        TaskWatch<> change(screen()->runSetRouteMode(true));
        settle();
        QVERIFY(change.done());
        // The choice is kept in the account as well as sent to the running tunnel, and the busy
        // flag is down once the flow ends.
        QVERIFY(m_account->global);
        QCOMPARE(m_tunnel->routeModes, QList<bool>{true});
        QVERIFY(!m_screen->routeModeBusy());
    }

    void firstFrameMark()
    {
        // The trace has to begin before the page is built, since screen() itself reports the first
        // frame.
        StartupTrace::begin();
        screen();
        QVERIFY(StartupTrace::elapsedOf(QStringLiteral("dashboard first frame")).has_value());
    }
};

// Supplies main() with an application object for timers and events. The test class has Q_OBJECT in
// a source file, so its generated .moc must be included below it.
QTEST_MAIN(TestDashboardScreen)
#include "tst_dashboardscreen.moc"
