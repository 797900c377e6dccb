/*
 * Takes ConnectFlow through a press of the orb, the check after a start, the single retry and the
 * slow-connection dialog. A test sets fields of the fake account, tunnel and network, calls
 * press() or startAttempt(), plays the core with setStatus() and moves time with advance(). The
 * flow is built by the first call of flow(), and what it signals is collected in lists that the
 * assertions read. The flow gets plain pointers to the fakes, so init() makes them before it
 * exists and cleanup() destroys it before they go.
 */
#include "applocalizations.h"
#include "confighelper.h"
#include "configtext.h"
#include "connectfakescase.h"
#include "connectflow.h"
#include "json.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_connectflow_ns {

using namespace std::chrono_literals;

namespace {

QByteArray decode(const QString &encoded)
{
    return QByteArray::fromBase64(encoded.toLatin1());
}

// Tells itself apart from kConfig by the outbound n2, so a test can see which of the two was sent
// or stored. Its cache file is on, which gives the retry something to switch off.
const QByteArray kFetched = R"({"experimental":{"cache_file":{"enabled":true}},"outbounds":[{"tag":"n2"}]})";

} // namespace

// The connect flow's rules on a fake account, a fake tunnel and the fake
// clock: what it reports (messages, navigation, haptic cues, the dialog) is
// recorded as the page would receive it.
class TestConnectFlow : public QObject, public ConnectFakesCase
{
    Q_OBJECT

    std::unique_ptr<ConnectFlow> m_flow;
    // Filled together with m_messages: entry i of one belongs to entry i of the other.
    QList<ConnectFlow::MessageKind> m_kinds;
    QStringList m_messages;
    QStringList m_visited;
    QList<ConnectFlow::Cue> m_cues;

    // Built on first use, so a test can set up the fakes beforehand. It needs the fakes of
    // makeFakes() and is not rebuilt within a test.
    ConnectFlow *flow()
    {
        if (!m_flow) {
            m_flow = std::make_unique<ConnectFlow>();
            m_flow->setAccount(m_account.get());
            m_flow->setTunnel(m_tunnel.get());
            // Hands the configuration on untouched, so what reaches the tunnel can be compared
            // with what the account gave. The lambda captures nothing on purpose: a coroutine
            // copies its parameters into its frame, but captures stay in the lambda object, which
            // may be gone when it resumes.
            m_flow->setPreparation([](Json config, bool, std::optional<QString>) -> QCoro::Task<Json> {
                co_return config;
            });
            QObject::connect(m_flow.get(), &ConnectFlow::messageRequested, this,
                             [this](ConnectFlow::MessageKind kind, const QString &text, QObject *context) {
                                 // A failed check returns from this lambda only: the test is
                                 // marked as failed, and the message is not recorded.
                                 QVERIFY(context);
                                 m_kinds << kind;
                                 m_messages << text;
                             });
            QObject::connect(m_flow.get(), &ConnectFlow::navigationRequested, this,
                             [this](const QString &path) { m_visited << path; });
            QObject::connect(m_flow.get(), &ConnectFlow::cueRequested, this,
                             [this](ConnectFlow::Cue cue) { m_cues << cue; });
            // Comes after the connections above, so a signal sent while watching begins is not
            // missed.
            m_flow->setViewAttached(true);
            m_flow->startWatching();
        }
        return m_flow.get();
    }

    // Presses the orb and lets the flow run to its end.
    bool press()
    {
        // True only if the attempt ended and did not throw. How it ended, by a start or by a
        // message, is for the caller to look at.
        TaskWatch<> attempt(flow()->runConnect(m_orb.get()));
        return driveFakeClock(*m_clock, [&] { return attempt.done(); }) && !attempt.failed();
    }

    // The last message the page was asked to show.
    QString message() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }
    QString kindName() const
    {
        // Empty without a message, so that silence does not read as a warning.
        if (m_kinds.isEmpty())
            return QString();
        return m_kinds.last() == ConnectFlow::MessageKind::error ? QStringLiteral("error") : QStringLiteral("warning");
    }

    // A started attempt with kConfig, the tunnel starting.
    bool startAttempt()
    {
        m_account->config = encode(kConfig);
        if (!press() || m_tunnel->toggles.size() != 1)
            return false;
        // The fake only turned busy at the toggle; this is the report by which the core says that
        // it is starting.
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        return flow()->verifyPending();
    }

private slots:
    void initTestCase()
    {
        // The expected messages below are the catalogue's texts, not empty ones.
        QVERIFY(!AppLocalizations::instance()->noNetworkConnection().isEmpty());
    }

    void init()
    {
        makeFakes();
        // QTest runs all tests on one object, so the records of the test before are still here.
        m_kinds.clear();
        m_messages.clear();
        m_visited.clear();
        m_cues.clear();
    }

    void cleanup()
    {
        m_flow.reset();
        // Whether the dialog is open is kept outside any single flow and outlives the one
        // destroyed above. A temporary flow reports it closed, or the next test would start with a
        // dialog open.
        if (ConnectFlow::stallDialogOpen())
            ConnectFlow().stallDialogClosed();
        dropFakes();
    }

    // Each way the press ends early, and the ones that go on to a start.
    void pressOutcomes_data()
    {
        // Words separated by blanks, which pressOutcomes() turns into fields of the fakes.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("visited");
        QTest::addColumn<int>("toggles");
        // Together with the refreshes this shows how far a press got: 0 means it ended before the
        // configuration was read.
        QTest::addColumn<int>("configReads");
        QTest::addColumn<int>("refreshes");

        AppLocalizations *t = AppLocalizations::instance();
        const QString error = QStringLiteral("error");
        const QString warning = QStringLiteral("warning");
        QTest::newRow("no network") << "offline" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        QTest::newRow("no network while running: the check comes first")
            << "offline running" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        QTest::newRow("only none reported") << "none" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        // A press on a running tunnel toggles it off without reading a configuration or asking
        // about the membership.
        QTest::newRow("running: stop only") << "running" << "" << "" << "" << 1 << 0 << 0;
        QTest::newRow("no account state") << "noapi" << t->serviceUnavailable() << error << "" << 0 << 0 << 0;
        QTest::newRow("not signed in") << "guestless" << t->loginToContinue() << warning
                                       << "/profile?showLoginGuide=true" << 0 << 0 << 0;
        // Without a backend signing in cannot help: what is wrong is said, and the page stays.
        QTest::newRow("not signed in, no network for the backend")
            << "guestless nobackendnetwork" << t->noNetworkConnection() << error << "" << 0 << 0 << 0;
        QTest::newRow("not signed in, the backend does not answer")
            << "guestless backendunreachable" << t->unableToConnectServer() << error << "" << 0 << 0 << 0;
        QTest::newRow("signed in: a past backend failure does not matter")
            << "backendunreachable" << "" << "" << "" << 1 << 1 << 0;
        // A membership known to be lapsed goes straight to the shop, whereas a past date alone, as
        // in the next row, is first checked with a refresh.
        QTest::newRow("no membership, expired: no refresh")
            << "lapsed" << t->activateMembershipRequired() << warning << "/shop" << 0 << 0 << 0;
        QTest::newRow("still expired after the refresh")
            << "past" << t->membershipExpiredRenew() << warning << "/shop" << 0 << 0 << 1;
        // The date is read again after the refresh: it was past before and is future after, so the
        // start goes on.
        QTest::newRow("stored expiry past, the refresh renews") << "past renews" << "" << "" << "" << 1 << 1 << 1;
        QTest::newRow("refresh fails: the attempt goes on") << "past refreshfails" << "" << "" << "" << 1 << 1 << 1;
        // The account's own date wins over the one in the settings; the row below has only the
        // settings' date.
        QTest::newRow("stored expiry past but the account's own is future")
            << "settingspast apifuture" << "" << "" << "" << 1 << 1 << 0;
        QTest::newRow("settings expiry used when the account has none")
            << "settingspast" << t->membershipExpiredRenew() << warning << "/shop" << 0 << 0 << 1;
        // A text that is no date counts neither as expired nor as a reason to refresh.
        QTest::newRow("unparsable expiry is not expired") << "garbled" << "" << "" << "" << 1 << 1 << 0;
        QTest::newRow("connectivity unknown counts as a network") << "monitorfails" << "" << "" << "" << 1 << 1 << 0;
        QTest::newRow("no configuration at all")
            << "noconfig" << t->serviceConfigUnavailable() << error << "" << 0 << 1 << 0;
        // Fails because there is no earlier configuration to use;
        // emptyConfigurationFallsBackToTheLastOne() has the case where there is one.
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

        // Whole words are matched, not parts of them: "settingspast" does not also set what "past"
        // sets.
        const QStringList s = setup.split(QLatin1Char(' '));
        m_account->config = encode(kConfig);
        if (s.contains(QLatin1String("offline")))
            m_network->kinds = {};
        // The two shapes of having no network: an empty list above, and here a list that holds
        // just the kind none.
        if (s.contains(QLatin1String("none")))
            m_network->kinds = {ConnectivityKind::none};
        if (s.contains(QLatin1String("monitorfails")))
            m_network->fails = true;
        if (s.contains(QLatin1String("running")))
            m_tunnel->setStatus(QStringLiteral("STARTED"));
        m_account->api = !s.contains(QLatin1String("noapi"));
        m_account->authenticated = !s.contains(QLatin1String("guestless"));
        if (s.contains(QLatin1String("nobackendnetwork")))
            m_account->backend = DashboardAccount::BackendTrouble::noNetwork;
        if (s.contains(QLatin1String("backendunreachable")))
            m_account->backend = DashboardAccount::BackendTrouble::unreachable;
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
        // No configuration at all here, as opposed to the empty text of the next case; they are
        // two different answers of getConfig().
        if (s.contains(QLatin1String("noconfig")))
            m_account->config.reset();
        if (s.contains(QLatin1String("emptyconfig")))
            m_account->config = QString();

        flow();
        QVERIFY(press());
        // The this-> is needed because the fetched column named message hides the method.
        QCOMPARE(this->message(), message);
        if (!kind.isEmpty())
            QCOMPARE(kindName(), kind);
        QCOMPARE(m_visited.join(QLatin1Char(',')), visited);
        QCOMPARE(m_tunnel->toggles.size(), toggles);
        QCOMPARE(m_account->configReads, configReads);
        QCOMPARE(m_account->refreshes, refreshes);
        // The service log is cleared once per press, also by one that ends early.
        QCOMPARE(m_tunnel->logClears, 1);

        // One toggle may also be a stop, so the running rows are left out.
        const bool started = toggles == 1 && !s.contains(QLatin1String("running"));
        // A start leaves the attempt open with its check armed; every early
        // exit leaves both flags clear and nothing pending.
        QCOMPARE(m_flow->connectInProgress(), started);
        QVERIFY(!m_flow->connectRequested());
        QCOMPARE(m_flow->verifyPending(), started);
        if (s.contains(QLatin1String("running"))) {
            QVERIFY(!m_flow->stallTimerPending());
            QCOMPARE(m_tunnel->toggles.value(0), QString()); // nothing fetched before
        }
        // The configuration in its carried form is held until the check decides whether to store
        // it.
        if (started)
            QCOMPARE(m_flow->pendingConfig(), m_account->config);
        if (s.contains(QLatin1String("offline")))
            QCOMPARE(m_cues.value(0), ConnectFlow::Cue::error);
    }

    void emptyConfigurationFallsBackToTheLastOne()
    {
        // The first attempt is taken past its check while STARTED, which settles it. The stop
        // after that belongs to no attempt, so it causes no retry, and the second toggle counted
        // below is the press.
        QVERIFY(startAttempt());
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        advance(5s);
        m_tunnel->setStatus(QStringLiteral("STOPPED"));

        m_account->config = QString();
        // press() and not startAttempt(), which would put kConfig back into the account and
        // expects a single toggle.
        QVERIFY(press());
        QCOMPARE(m_tunnel->toggles.size(), 2);
        QCOMPARE(m_tunnel->toggles.at(1), encode(kConfig));
        QVERIFY(m_flow->connectInProgress());
    }

    void orbGoneDuringTheFetchClearsTheAttempt()
    {
        m_account->config = encode(kConfig);
        m_account->holdConfig = true;
        TaskWatch<> attempt(flow()->runConnect(m_orb.get()));
        // Runs the flow up to the held getConfig(). The attempt already counts as in progress
        // there, before a configuration has arrived.
        settle();
        QVERIFY(m_flow->connectInProgress());
        // The item the press came from goes away while the flow waits. Once resumed, the flow has
        // to drop the attempt without starting the tunnel or showing a message.
        m_orb.reset();
        m_account->release();
        settle();
        QVERIFY(attempt.done());
        QVERIFY(m_tunnel->toggles.isEmpty());
        QVERIFY(!m_flow->connectInProgress());
        QVERIFY(!m_flow->connectRequested());
        QVERIFY(message().isEmpty());
    }

    // What the tunnel does 5 s after the start decides the check.
    void startCheck_data()
    {
        QTest::addColumn<QString>("at5s");
        QTest::addColumn<bool>("retried");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("stillInProgress");

        QTest::newRow("started: stored") << "STARTED" << false << true << false;
        // Still starting settles nothing: no store and no retry, and the check is armed again.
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

        m_account->fetched = {encode(kFetched)};
        QVERIFY(startAttempt());
        // The status is there from the beginning, yet it is acted on only when the 5 s are over:
        // nothing at 4999 ms, the decision at 5000 ms.
        m_tunnel->setStatus(at5s);
        advance(4999ms);
        QCOMPARE(m_tunnel->toggles.size(), 1);
        advance(1ms);
        QCOMPARE(m_tunnel->toggles.size(), retried ? 2 : 1);
        QCOMPARE(m_account->saved, saved ? QStringList{encode(kConfig)} : QStringList());
        QCOMPARE(m_flow->connectInProgress(), stillInProgress);
        // The retry asks for a fresh configuration without having it stored, since it has not yet
        // proved to work.
        QCOMPARE(m_account->fetchPersist, retried ? QList<bool>{false} : QList<bool>());
        QCOMPARE(m_flow->verifyPending(), at5s == QLatin1String("STARTING"));
        // The retry has a check of its own, separate from the first, so a retried row has this one
        // pending and the other not.
        QCOMPARE(m_flow->retryVerifyPending(), retried);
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
        // The configuration sent to the tunnel is the fetched one, shown by n2, with only its
        // cache file switched off.
        const auto sent = JsonText::parse(decode(m_tunnel->toggles.at(1)));
        QVERIFY(sent);
        QVERIFY((*sent)["experimental"]["cache_file"]["enabled"] == Json(false));
        QVERIFY((*sent)["outbounds"][0]["tag"] == Json("n2"));
        // Kept as fetched, with the cache file still on: switching it off is meant for this one
        // start and must not reach what is stored.
        QCOMPARE(m_flow->lastConfig(), encode(kFetched));
        QVERIFY(m_account->saved.isEmpty());

        m_tunnel->setStatus(retryOutcome);
        advance(5s);
        // The retry's check falls 5 s after its toggle. Coming up stores the fetched text and
        // stays silent; staying down stores nothing and reports the failure.
        const bool up = retryOutcome == QLatin1String("STARTED");
        QCOMPARE(m_account->saved, up ? QStringList{encode(kFetched)} : QStringList());
        QCOMPARE(message(), up ? QString() : AppLocalizations::instance()->startServiceFailed());
        QVERIFY(!m_flow->connectInProgress());
        QVERIFY(!m_flow->pendingRetryConfig());
        // Exactly one retry, whatever happens next.
        advance(30s);
        QCOMPARE(m_tunnel->toggles.size(), 2);
    }

    void stoppedStartWithoutAFreshConfiguration()
    {
        // fetched is left empty, so fetchConfig() has no answer. Without a fresh configuration
        // there is no retry, and the failure is reported at once.
        QVERIFY(startAttempt());
        m_tunnel->setStatus(QStringLiteral("STOPPED"));
        advance(5s);
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QCOMPARE(message(), AppLocalizations::instance()->startServiceFailed());
        QVERIFY(!m_flow->connectInProgress());
        QVERIFY(m_account->saved.isEmpty());
    }

    void stoppedStartWithTheCachedMembershipExpired()
    {
        m_account->fetched = {encode(kFetched)};
        QVERIFY(startAttempt());
        // Set only after the press has gone through, so it bears on the check alone. The refresh
        // renews nothing because onRefresh is not set, and the flow goes to the shop without
        // fetching.
        m_account->cachedExpired = true;
        m_tunnel->setStatus(QStringLiteral("STOPPED"));
        advance(5s);
        QCOMPARE(m_account->refreshes, 1);
        QVERIFY(m_account->fetchPersist.isEmpty());
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QCOMPARE(message(), AppLocalizations::instance()->membershipExpiredRenew());
        QCOMPARE(m_visited, QStringList{QStringLiteral("/shop")});
        QVERIFY(!m_flow->connectInProgress());
    }

    // A tunnel that keeps starting is looked at every 5 s for a minute.
    void startingIsCheckedForAMinute()
    {
        QVERIFY(startAttempt());
        // Looks at 5, 10 and so on up to 55 s make eleven, and the twelfth is still pending. At 60
        // s it gives up, with no retry and nothing stored.
        advance(55s);
        QVERIFY(m_flow->verifyPending());
        QVERIFY(m_flow->connectInProgress());
        advance(5s);
        QVERIFY(!m_flow->verifyPending());
        QVERIFY(!m_flow->connectInProgress());
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QVERIFY(m_account->saved.isEmpty());
    }

    void refusedStartArmsNoCheck()
    {
        // The toggle is recorded, but the tunnel does not turn busy. The flow must take that as
        // the end of the attempt, or the check would later retry a start that did not happen.
        m_tunnel->acceptStart = false;
        m_account->config = encode(kConfig);
        QVERIFY(press());
        QCOMPARE(m_tunnel->toggles.size(), 1);
        QVERIFY(!m_flow->verifyPending());
        QVERIFY(!m_flow->connectInProgress());
        advance(10s);
        QCOMPARE(m_tunnel->toggles.size(), 1);
    }

    // The slow-connection dialog: once per pending episode, closed when the
    // tunnel comes up, never for a start under 5 s.
    void stallDialog()
    {
        QSignalSpy shown(flow(), &ConnectFlow::showStallDialogRequested);
        QSignalSpy closed(flow(), &ConnectFlow::closeStallDialogRequested);
        // Stands in for the dialog item. It is destroyed when this method returns, before
        // cleanup() destroys the flow.
        QObject dialog;

        QVERIFY(startAttempt());
        advance(4999ms);
        QCOMPARE(shown.size(), 0);
        advance(1ms);
        QCOMPARE(shown.size(), 1);
        // Open from the moment it is asked for, before the page reports it as built, so a second
        // request cannot slip in between.
        QVERIFY(ConnectFlow::stallDialogOpen());
        flow()->stallDialogBuilt(&dialog);

        // Closed by hand: not again in this episode.
        flow()->stallDialogClosed();
        // The same status once more: a repeated report must not count as a new episode and bring
        // the dialog back.
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        advance(20s);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(closed.size(), 0);

        // Up: the episode ends. The next one shows it again, and coming up
        // closes an open dialog.
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // The second episode begins without a press, so it is the tunnel's state that counts and
        // not who started it.
        m_tunnel->setStatus(QStringLiteral("STARTING"), true);
        advance(5s);
        QCOMPARE(shown.size(), 2);
        flow()->stallDialogBuilt(&dialog);
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // Closing is requested here because the dialog is open; when the first episode ended it
        // had been closed by hand, so no request was made.
        QCOMPARE(closed.size(), 1);
    }

    void stallDialogNotForAShortStart()
    {
        QSignalSpy shown(flow(), &ConnectFlow::showStallDialogRequested);
        QVERIFY(startAttempt());
        advance(3s);
        m_tunnel->setStatus(QStringLiteral("STARTED"));
        // The wait had 2 s left when the tunnel came up. Running well past that shows it was
        // dropped, not merely late.
        advance(30s);
        QCOMPARE(shown.size(), 0);
    }

    void stallDialogWaitsForTheForeground()
    {
        QSignalSpy shown(flow(), &ConnectFlow::showStallDialogRequested);
        flow()->setAppState(Qt::ApplicationHidden);
        QVERIFY(startAttempt());
        advance(20s);
        QCOMPARE(shown.size(), 0);
        flow()->setAppState(Qt::ApplicationActive);
        // The 5 s passed while the app was hidden, so the dialog comes within a second of the
        // return and does not wait another 5 s.
        advance(1s);
        QCOMPARE(shown.size(), 1);
    }

    void stallDialogWaitsForAView()
    {
        QSignalSpy shown(flow(), &ConnectFlow::showStallDialogRequested);
        // Undoes what flow() set when it was built, so the attempt runs with no page to show the
        // dialog. As with the foreground, the time spent waiting still counts.
        flow()->setViewAttached(false);
        QVERIFY(startAttempt());
        advance(8s);
        QCOMPARE(shown.size(), 0);
        flow()->setViewAttached(true);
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
        // The state between an accepted toggle and the first report of the core. Busy alone makes
        // STOPPED and INVALID pending, whereas STARTED and a status that is not known stay out
        // even when busy.
        QTest::newRow("stopped busy: preparing a start") << "STOPPED" << true << true;
        QTest::newRow("invalid busy") << "INVALID" << true << true;
        QTest::newRow("unknown busy") << "WARMING" << true << false;
    }

    void connectPending()
    {
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(bool, pending);
        // Set before the flow is built, so the answer has to come from the tunnel's present state
        // and not from a change the flow saw.
        m_tunnel->setStatus(status, busy);
        QCOMPARE(flow()->isConnectPending(), pending);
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
        // Nothing is switched off, but the text is still written anew: the blanks go, while the
        // order b, a and the number 2.0 stay.
        QTest::newRow("no experimental: re-encoded as is")
            << encode("{ \"b\" : 2.0, \"a\": 1 }") << encode(R"({"b":2.0,"a":1})");
        QTest::newRow("experimental without cache file") << encode(R"({"experimental":{"clash_api":{}}})")
                                                         << encode(R"({"experimental":{"clash_api":{}}})");
        QTest::newRow("not base64") << "not base64 at all!" << "same";
        // The byte C3 opens a two-byte character, but 28, an opening parenthesis, cannot continue
        // one.
        QTest::newRow("bad UTF-8") << encode("{\"a\":\"\xC3\x28\"}") << "same";
        QTest::newRow("not JSON") << encode("{oops") << "same";
        QTest::newRow("experimental not an object") << encode(R"({"experimental":[1]})") << "same";
        QTest::newRow("cache file not an object") << encode(R"({"experimental":{"cache_file":true}})") << "same";
    }

    void disableCacheFile()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // As the retry does it: decoded once, switched off, encoded at the core.
        QString retried = input;
        // Two things can leave the input as it was: a text that does not decode, and a document
        // that disableCacheFile() refuses. The "same" rows cover both, the last two of them the
        // refusal.
        if (std::optional<Json> document = ConfigText::decode(input)) {
            if (ConfigHelper::disableCacheFile(*document))
                retried = ConfigText::encode(*document);
        }
        QCOMPARE(retried, expected == QLatin1String("same") ? input : expected);
    }
};

} // namespace tst_connectflow_ns

LUMVAREN_TEST_MAIN(tst_connectflow_ns::TestConnectFlow)
#include "tst_connectflow.moc"
#include "moc_dashboardfakes.cpp"
