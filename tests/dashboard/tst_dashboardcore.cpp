/*
 * Runs a DashboardScreen over a channel, provider and tunnel that talk to a scripted core, then
 * checks the labels, the calls the core recorded and what the fake account was asked to store. For
 * each test, init makes the fakes, start loads a scenario and joins the chain, and cleanup takes
 * it apart again. Time is a fake clock: advance moves it, while settle and statusIs wait for
 * events to arrive. A test that connects must set the account's configuration before it presses
 * the orb.
 */
#include "applocalizations.h"
#include "corestandincase.h"
#include "dashboardfakes.h"
#include "dashboardscreen.h"
#include "fakeconnectivity.h"
#include "korrinchannel.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "korrintunnel.h"
#include "confighelper.h"
#include "logcapture.h"
#include "serverpickerfakes.h"
#include "taskrunner.h"
#include "testmain.h"
#include "testpaths.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_dashboardcore_ns {

using namespace std::chrono_literals;

namespace {

// A configuration the stand-in runs, with the core's cache file on.
QByteArray configJson(const char *node)
{
    // The node name fills both the urltest group's member list and the node's own tag, which must
    // match. The node is outbounds[2], after Proxy and auto; the retry test reads its tag there to
    // tell n1 from n2.
    return QByteArray(
               "{\"experimental\":{\"cache_file\":{\"enabled\":true}},\"outbounds\":["
               "{\"type\":\"selector\",\"tag\":\"Proxy\",\"outbounds\":[\"auto\"],\"default\":\"auto\"},"
               "{\"type\":\"urltest\",\"tag\":\"auto\",\"outbounds\":[\"")
           + node
           + "\"]},{\"type\":\"vless\",\"tag\":\"" + node
           + "\",\"server\":\"n.nodes.example\",\"server_port\":443,\"uuid\":\"SECRET\"},"
             "{\"type\":\"direct\",\"tag\":\"direct-out\"}]}";
}

// A configuration with a country group in the Proxy selector and the
// route-mode selector.
QByteArray zoneConfigJson()
{
    // Proxy has to stay outbounds[0], where the zone test reads its default. DomesticSplit starts
    // on direct-out, the choice for global mode off; global mode selects Proxy instead.
    return QByteArray(
        "{\"outbounds\":["
        "{\"type\":\"selector\",\"tag\":\"Proxy\",\"outbounds\":[\"auto\",\"JP\"],\"default\":\"auto\"},"
        "{\"type\":\"selector\",\"tag\":\"DomesticSplit\",\"outbounds\":[\"Proxy\",\"direct-out\"],"
        "\"default\":\"direct-out\"},"
        "{\"type\":\"urltest\",\"tag\":\"auto\",\"outbounds\":[\"n1\"]},"
        "{\"type\":\"urltest\",\"tag\":\"JP\",\"outbounds\":[\"n1\"]},"
        "{\"type\":\"vless\",\"tag\":\"n1\",\"server\":\"n.nodes.example\",\"server_port\":443,"
        "\"uuid\":\"SECRET\"},"
        "{\"type\":\"direct\",\"tag\":\"direct-out\"}]}");
}

QString encoded(const QByteArray &json)
{
    // The account holds its configuration as base64 text, so the tests also compare saved entries
    // in this form.
    return QString::fromLatin1(json.toBase64());
}

} // namespace

// The dashboard over the real tunnel provider, talking to the core stand-in.
class TestDashboardCore : public QObject, public CoreStandInCase
{
    Q_OBJECT

    std::unique_ptr<FakeConnectivity> m_network;
    // From here to the screen, each object is built on a raw pointer to the one before, so they
    // are made in this order and released in reverse.
    std::unique_ptr<KorrinChannel> m_channel;
    std::unique_ptr<KorrinProvider> m_provider;
    std::unique_ptr<KorrinTunnel> m_tunnel;
    std::unique_ptr<FakeDashboardAccount> m_account;
    std::unique_ptr<DashboardScreen> m_screen;
    std::unique_ptr<QObject> m_orb;
    std::unique_ptr<QObject> m_host;

    // Returns false if the scenario does not parse, the core cannot listen or the channel does not
    // come up. Callers wrap it in QVERIFY, since the members after the failed step are still null.
    bool start(const QByteArray &scenario)
    {
        QString why;
        const auto s = CoreScenario::fromText(scenario, &why);
        if (!s)
            return false;
        // Set before the core listens, so that the first call already meets the scenario.
        m_core->setScenario(*s);
        if (!m_core->listen(socketPath(), &why))
            return false;
        m_channel = std::make_unique<KorrinChannel>(socketPath());
        m_provider = std::make_unique<KorrinProvider>(m_channel.get());
        // An empty function, so a rule set refresh does nothing during these tests.
        m_provider->setRuleSetRefresh([] {});
        if (!settle([&] { return m_channel->isListening(); }))
            return false;
        idle();
        m_tunnel = std::make_unique<KorrinTunnel>(m_provider.get());
        m_screen = std::make_unique<DashboardScreen>();
        m_screen->setAccount(m_account.get());
        m_screen->setTunnel(m_tunnel.get());
        m_screen->setNavigator([](const QString &) {});
        // Hands the configuration on unchanged and ignores mode and zone, so a test can compare
        // what the core received with the original text.
        m_screen->setPreparation([](Json config, bool, std::optional<QString>) -> QCoro::Task<Json> {
            co_return config;
        });
        // No page draws a frame here, so the step that follows the first one is called by hand.
        m_screen->afterFirstFrame();
        return true;
    }

    void idle() { settleQuiet(10ms); }

    void advance(std::chrono::milliseconds by)
    {
        // Work set off by the timers gets to run before the caller checks anything.
        m_clock->advance(by);
        idle();
    }

    // Time passes in steps, so that waits that follow each other each run.
    void advanceInSteps(std::chrono::milliseconds total, std::chrono::milliseconds step)
    {
        // One big jump would fire the waits already armed, but a wait armed in response would then
        // count from the new time. 3800 ms in steps of 200 ms makes 19 rounds; a total that is no
        // multiple of the step is overshot to the next one.
        for (std::chrono::milliseconds gone{0}; gone < total; gone += step)
            advance(step);
    }

    bool statusIs(const char *status)
    {
        // Reads the provider's status, not the screen's, and does not move the clock: a status
        // that comes after a delay needs an advance first.
        return settle([&] { return m_provider->status() == QLatin1String(status); });
    }

    // Counts whole method names since the core started recording or since the last clearCalls.
    int calls(const char *method) const { return m_core->calledMethods().count(QString::fromLatin1(method)); }

    // Presses the orb as the page does: only while it takes presses.
    bool pressOrb()
    {
        if (!m_screen->orbEnabled())
            return false;
        m_screen->connectOrb(m_orb.get());
        return true;
    }

    // Connected through the orb, the start check done.
    bool connected()
    {
        // Stops at the first stage that fails. After success the core has recorded one
        // startKorrin, which the later counts include unless the test clears the calls.
        if (!pressOrb() || !statusIs("STARTING"))
            return false;
        // The scripted core needs this time to get from STARTING to STARTED.
        advance(300ms);
        if (!statusIs("STARTED"))
            return false;
        // Lets the start check run out; until then connectInProgress stays true.
        advance(5s);
        return !m_screen->connectInProgress();
    }

    // The calls of `method` with their arguments.
    QList<Json> argsOf(const char *method) const
    {
        // Keeps the order of the calls, so out[0] belongs to the first one.
        QList<Json> out;
        for (const auto &call : m_core->calls()) {
            if (call.method == QLatin1String(method))
                out << call.args;
        }
        return out;
    }

    // The selector defaults as the real preparation sets them.
    void useSelectorDefaults()
    {
        // Replaces the pass-through that start installs, so it has to be called after start, or it
        // would be overwritten.
        m_screen->setPreparation([](Json config, bool global, std::optional<QString> zone) -> QCoro::Task<Json> {
            ConfigHelper::applySelectorDefaults(config, global, zone);
            co_return config;
        });
    }

    // The message on screen, empty when none is.
    QString message() const
    {
        // The messenger is shared by all tests and may still hold the text of a hidden message, so
        // visibility decides.
        KorrinMessenger *messenger = KorrinMessenger::instance();
        return messenger->isVisible() ? messenger->message() : QString();
    }

private slots:
    void init()
    {
        setUpStandIn();
        m_network = std::make_unique<FakeConnectivity>();
        ConnectivityWatcher::setInstance(m_network.get());
        m_account = std::make_unique<FakeDashboardAccount>();
        m_orb = std::make_unique<QObject>();
        m_host = std::make_unique<QObject>();
        // The singleton outlives each test: it gets this test's host, and a message left on screen
        // is hidden.
        KorrinMessenger::instance()->attachHost(m_host.get());
        KorrinMessenger::instance()->hide();
    }

    void cleanup()
    {
        // Detached while the host still exists. The screen then goes before the tunnel, provider
        // and channel it reaches through raw pointers, and the core goes after its client.
        KorrinMessenger::instance()->detachHost(m_host.get());
        m_screen.reset();
        m_tunnel.reset();
        m_provider.reset();
        m_channel.reset();
        m_core.reset();
        // Lets events left by the teardown run while the connectivity fake and the clock still
        // exist.
        settle();
        ConnectivityWatcher::setInstance(nullptr);
        // Released after the screen, which holds a raw pointer to it.
        m_account.reset();
        dropFolderAndClock();
    }

    void connectThenDisconnect()
    {
        const AppLocalizations *texts = AppLocalizations::instance();
        m_account->config = encoded(configJson("n1"));
        QVERIFY(start("{}"));
        QCOMPARE(m_screen->labelStateText(), texts->disconnected());

        QVERIFY(pressOrb());
        QVERIFY(statusIs("STARTING"));
        QCOMPARE(m_screen->labelStateText(), texts->connecting());
        QCOMPARE(m_screen->orbLabel(), texts->connecting());
        QVERIFY(!m_screen->orbEnabled());
        // The text matches exactly because the preparation from start changes nothing.
        QCOMPARE(m_core->lastConfig(), QString::fromLatin1(configJson("n1")));

        advance(300ms);
        QVERIFY(statusIs("STARTED"));
        QCOMPARE(m_screen->labelStateText(), texts->connected());
        QCOMPARE(m_screen->orbLabel(), texts->connected());
        QCOMPARE(m_screen->visualStateText(), QStringLiteral("connected"));

        // The start check stores the configuration that came up.
        advance(5s);
        // Comparing the whole list also proves that the configuration was saved just once.
        QCOMPARE(m_account->saved, QStringList{encoded(configJson("n1"))});
        QVERIFY(!m_screen->connectInProgress());

        // The same press now disconnects, since the tunnel is running.
        QVERIFY(pressOrb());
        QVERIFY(statusIs("STOPPING"));
        QCOMPARE(m_screen->labelStateText(), texts->disconnecting());
        advance(200ms);
        QVERIFY(statusIs("STOPPED"));
        QCOMPARE(m_screen->labelStateText(), texts->disconnected());
        QCOMPARE(calls("startKorrin"), 1);
        QCOMPARE(calls("stopKorrin"), 1);
        // One read for the connect; the disconnect does not need the configuration.
        QCOMPARE(m_account->configReads, 1);
    }

    // The first start stops by itself: one retry, with the core's cache file
    // switched off in what the core receives.
    void firstStartStopsOneRetry()
    {
        QFile scenario(TestPaths::peerScenario("core-first-start-stops.json"));
        QVERIFY(scenario.open(QIODevice::ReadOnly));
        m_account->config = encoded(configJson("n1"));
        // The stored configuration names n1 and the fetched one n2, so the node tag shows which of
        // them a start used.
        m_account->fetched = {encoded(configJson("n2"))};
        QVERIFY(start(scenario.readAll()));

        QVERIFY(pressOrb());
        QVERIFY(statusIs("STARTING"));
        // The check is armed once the core accepted the start.
        QVERIFY(settle([&] { return m_screen->verifyPending(); }));
        // The clock moves only after the check is armed, because its five seconds count from
        // there: 300 ms here and 4700 ms below make 5000 ms. Moving it earlier would leave the
        // check short of its time.
        advance(300ms);
        QVERIFY(statusIs("STOPPED"));
        QCOMPARE(calls("startKorrin"), 1);

        advance(4700ms);
        QVERIFY(settle([&] { return calls("startKorrin") == 2; }));
        // A missing configuration becomes empty text, which does not parse, so the next line fails
        // before anything is dereferenced.
        const auto received = JsonText::parse(m_core->lastConfig().value_or(QString()).toUtf8());
        QVERIFY(received);
        QVERIFY((*received)["experimental"]["cache_file"]["enabled"] == Json(false));
        QVERIFY((*received)["outbounds"][2]["tag"] == Json("n2"));
        // Fetched without persisting: a configuration that has not yet proved itself is not
        // stored, and the saved list stays empty until the start check passes.
        QCOMPARE(m_account->fetchPersist, QList<bool>{false});
        QVERIFY(m_account->saved.isEmpty());

        advance(300ms);
        QVERIFY(statusIs("STARTED"));
        advance(5s);
        // Stored as fetched, the cache file setting untouched.
        QCOMPARE(m_account->saved, QStringList{encoded(configJson("n2"))});
        // Long enough for another check to show itself: there is no third start.
        advance(30s);
        QCOMPARE(calls("startKorrin"), 2);
        QVERIFY(!m_screen->connectInProgress());
    }

    // A switch on a running tunnel goes to the running core's selector; the
    // tunnel is not restarted, and the fresh configuration is fetched.
    void routeModeSwitchWhileConnected()
    {
        m_account->config = encoded(zoneConfigJson());
        m_account->fetched = {encoded(zoneConfigJson())};
        QVERIFY(start("{}"));
        QVERIFY(connected());

        m_screen->setRouteMode(true);
        // The switch is asynchronous; waiting for it to finish keeps the second one from
        // overlapping the first.
        QVERIFY(settle([&] { return !m_screen->routeModeBusy(); }));
        m_screen->setRouteMode(false);
        QVERIFY(settle([&] { return !m_screen->routeModeBusy(); }));
        // The mode already set: nothing happens.
        m_screen->setRouteMode(false);
        // Gives an unwanted third call time to arrive before the calls are counted.
        idle();

        const QList<Json> selects = argsOf("selectOutbound");
        QCOMPARE(selects.size(), 2);
        // Global on selects Proxy in DomesticSplit, global off selects direct-out.
        QVERIFY(selects[0]["groupTag"] == Json("DomesticSplit"));
        QVERIFY(selects[0]["outboundTag"] == Json("Proxy"));
        QVERIFY(selects[1]["groupTag"] == Json("DomesticSplit"));
        QVERIFY(selects[1]["outboundTag"] == Json("direct-out"));
        // One fetch for each real switch, this time persisted, unlike the fetch of the start
        // retry.
        QCOMPARE(m_account->fetchPersist, (QList<bool>{true, true}));
        QCOMPARE(calls("startKorrin"), 1);
        QCOMPARE(calls("stopKorrin"), 0);
        QVERIFY(m_provider->status() == QLatin1String("STARTED"));
    }

    // The core refuses the switch: the setting goes back and the user is told.
    void refusedRouteModeSwitchRestores()
    {
        m_account->config = encoded(zoneConfigJson());
        // The core answers selectOutbound with an error, while start and stop work as usual.
        QVERIFY(start(R"({"methods": {"selectOutbound": {"error": {"code": "failed", "message": "no such group"}}}})"));
        QVERIFY(connected());
        // Clears what connecting may have shown, so the message checked below comes from the
        // refusal.
        KorrinMessenger::instance()->hide();

        m_screen->setRouteMode(true);
        QVERIFY(settle([&] { return !m_screen->routeModeBusy(); }));
        QCOMPARE(calls("selectOutbound"), 1);
        QVERIFY(!m_account->global);
        QCOMPARE(message(), AppLocalizations::instance()->somethingWentWrong());
        // The fresh configuration is fetched only after an accepted switch.
        QVERIFY(m_account->fetchPersist.isEmpty());
    }

    // A zone picked while connected: stop, wait for "STOPPED", start with the
    // zone as Proxy's default; the restarted tunnel gets the start check.
    void zonePickWhileConnectedRestarts()
    {
        FakeServerPickerSource source;
        source.list = FakeServerPickerSource::serversOf({QStringLiteral("JP"), QStringLiteral("DE")});
        m_account->config = encoded(zoneConfigJson());
        QVERIFY(start("{}"));
        useSelectorDefaults();
        m_screen->setServerSource(&source);
        QVERIFY(connected());
        // Drops the calls of the first connect, so the counts below cover the restart alone.
        m_core->clearCalls();

        ServerPicker *picker = m_screen->createServerPicker();
        // The picker's rows are one ahead of the country codes, so the country at index 0 is row
        // 1.
        picker->pick(picker->countryCodes().indexOf(QStringLiteral("JP")) + 1);
        QCOMPARE(m_account->zone, std::optional<QString>(QStringLiteral("JP")));
        QVERIFY(statusIs("STOPPING"));
        advance(200ms);
        QVERIFY(statusIs("STOPPED"));
        // The restart waits on the clock before it starts again. Up to five steps of 200 ms give
        // it a second, and the loop ends at the first startKorrin so that the new start is not
        // carried past STARTING.
        for (int i = 0; i < 5 && calls("startKorrin") == 0; ++i)
            advance(200ms);
        QCOMPARE(calls("startKorrin"), 1);
        // The anchored pattern leaves just the stop and start calls, which proves their order as
        // well as their number.
        QCOMPARE(m_core->calledMethods().filter(QRegularExpression(QStringLiteral("^(stop|start)Korrin$"))),
                 (QStringList{"stopKorrin", "startKorrin"}));
        const auto received = JsonText::parse(m_core->lastConfig().value_or(QString()).toUtf8());
        QVERIFY(received);
        // The account's text has "auto" here; JP comes from applySelectorDefaults.
        QVERIFY((*received)["outbounds"][0]["default"] == Json("JP"));
        QVERIFY(settle([&] { return m_screen->verifyPending(); }));
        advance(300ms);
        QVERIFY(statusIs("STARTED"));
        advance(5s);
        QVERIFY(!m_screen->connectInProgress());
        QCOMPARE(m_account->saved.size(), 2); // the first start's and the restart's
    }

    // A stop that never reaches "STOPPED": no start, and the user is told.
    void restartWhoseStopHangs()
    {
        m_account->config = encoded(zoneConfigJson());
        // The stop moves the status to STOPPING and leaves it there.
        QVERIFY(start(R"({"stop": {"through": "STOPPING", "becomes": null}})"));
        QVERIFY(connected());
        KorrinMessenger::instance()->hide();

        // Keeps hold of the running coroutine so the test can ask whether it has finished.
        TaskWatch<> reload(m_screen->reloadConfig(QStringLiteral("JP")));
        QVERIFY(statusIs("STOPPING"));
        // Still waiting after 3800 ms and given up by 4200 ms, so the limit lies between the two.
        // Small steps let the waits inside the reload follow one another.
        advanceInSteps(3800ms, 200ms);
        QVERIFY(!reload.done());
        advanceInSteps(400ms, 200ms);
        QVERIFY(settle([&] { return reload.done(); }));
        QCOMPARE(message(), AppLocalizations::instance()->startServiceFailed());
        // This one start is from the first connect.
        QCOMPARE(calls("startKorrin"), 1);
    }

    // Expiry while connected: one stop per episode, the notice once the stop
    // is confirmed; a renewal ends the episode.
    void expiryWhileConnectedStopsOnce()
    {
        m_account->config = encoded(zoneConfigJson());
        QVERIFY(start("{}"));
        QVERIFY(connected());
        KorrinMessenger::instance()->hide();

        // A date long past; the signal makes the screen look at it at once instead of at the next
        // periodic check.
        m_account->apiExpiry = QStringLiteral("2001-01-01T00:00:00Z");
        emit m_account->accountChanged();
        emit m_account->accountChanged(); // a second source while the stop runs
        QVERIFY(statusIs("STOPPING"));
        // While the stop is only under way, the user is told nothing.
        QVERIFY2(message().isEmpty(), qPrintable(message()));
        advance(200ms);
        QVERIFY(statusIs("STOPPED"));
        QVERIFY(settle([&] { return m_screen->expiryNoticeShown(); }));
        QCOMPARE(message(), AppLocalizations::instance()->membershipExpiredDisconnected());
        QCOMPARE(calls("stopKorrin"), 1);
        QCOMPARE(m_account->refreshes, 1);

        // The next minute's check: nothing is running, nothing happens.
        advance(DashboardScreen::kExpiryCheckInterval);
        QCOMPARE(calls("stopKorrin"), 1);
        // A date far ahead ends the episode and clears the notice flag, so a later expiry counts
        // as a new one.
        m_account->apiExpiry = QStringLiteral("2999-01-01T00:00:00Z");
        emit m_account->accountChanged();
        QVERIFY(!m_screen->expiryNoticeShown());
    }

    // The stop is not confirmed within 2 s: no notice; the next check retries.
    void expiryStopNotConfirmed()
    {
        LogCapture log;
        m_account->config = encoded(zoneConfigJson());
        // The stop is accepted but the status never moves, so the test waits for the call itself
        // and not for STOPPING.
        QVERIFY(start(R"({"stop": {"through": null, "becomes": null}})"));
        QVERIFY(connected());
        KorrinMessenger::instance()->hide();

        m_account->apiExpiry = QStringLiteral("2001-01-01T00:00:00Z");
        emit m_account->accountChanged();
        QVERIFY(settle([&] { return calls("stopKorrin") == 1; }));
        // Brackets the limit: still running at 1900 ms, finished by 2100 ms.
        advanceInSteps(1900ms, 100ms);
        QVERIFY(m_screen->expiryDisconnectRunning());
        advanceInSteps(200ms, 100ms);
        QVERIFY(settle([&] { return !m_screen->expiryDisconnectRunning(); }));
        QVERIFY(!m_screen->expiryNoticeShown());
        QVERIFY(message().isEmpty());
        QVERIFY(log.contains(QStringLiteral("expiry disconnect not confirmed")));

        // The account is still expired and the tunnel still runs, so the periodic check sends a
        // second stop.
        advance(DashboardScreen::kExpiryCheckInterval);
        QVERIFY(settle([&] { return calls("stopKorrin") == 2; }));
    }

    void copyLogsPutsExportOnClipboard()
    {
        // No connect is needed: the core's log is there as soon as the chain is up.
        QVERIFY(start("{}"));
        m_core->appendLog(QStringLiteral("tunnel line one"));
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Emptied first, so text left from earlier cannot satisfy the checks.
        clipboard->clear();
        m_screen->copyServiceLogs();
        QCOMPARE(clipboard->text(), m_tunnel->exportServiceLogs());
        // Without this, an empty export would equal an empty clipboard and the comparison above
        // would pass.
        QVERIFY(!clipboard->text().isEmpty());
        QCOMPARE(message(), AppLocalizations::instance()->logsCopied());
    }
};

} // namespace tst_dashboardcore_ns

LUMVAREN_TEST_MAIN(tst_dashboardcore_ns::TestDashboardCore)
#include "tst_dashboardcore.moc"
