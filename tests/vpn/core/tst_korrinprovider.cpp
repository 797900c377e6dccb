#include "applocalizations.h"
#include "corechannelcase.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "logcapture.h"
#include "servicelog.h"
#include "taskrunner.h"
#include "testmain.h"
#include "testpaths.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_korrinprovider_ns {

using namespace std::chrono_literals;

namespace {

// A configuration the stand-in runs, with node credentials in it.
const QByteArray kConfigJson =
    "{\"outbounds\":["
    "{\"type\":\"selector\",\"tag\":\"Proxy\",\"outbounds\":[\"auto\"],\"default\":\"auto\"},"
    "{\"type\":\"urltest\",\"tag\":\"auto\",\"outbounds\":[\"n1\"]},"
    "{\"type\":\"selector\",\"tag\":\"DomesticSplit\",\"outbounds\":[\"Proxy\",\"direct-out\"],\"default\":\"direct-out\"},"
    "{\"type\":\"vless\",\"tag\":\"n1\",\"server\":\"n1.nodes.example\",\"server_port\":443,\"uuid\":\"SECRET-1\","
    "\"password\":\"SECRET-2\"},"
    "{\"type\":\"direct\",\"tag\":\"direct-out\"}]}";

QString carriedConfig()
{
    return QString::fromLatin1(kConfigJson.toBase64());
}

} // namespace

class TestKorrinProvider : public QObject, public CoreChannelCase
{
    Q_OBJECT

    std::unique_ptr<KorrinProvider> m_provider;
    std::unique_ptr<QObject> m_page;  // the calling item that messages need
    std::unique_ptr<QObject> m_host;  // the window's message area
    int m_refreshes = 0;

    QString logPath() const { return m_dir->filePath(QStringLiteral("korrin.log")); }

    // The stand-in with `scenario`, and a provider over a channel to it, once
    // it has read the status and listens.
    bool startFromFile(const char *name)
    {
        QFile file(TestPaths::peerScenario(name));
        return file.open(QIODevice::ReadOnly) && start(file.readAll());
    }

    bool start(const QByteArray &scenario, bool withLog = false)
    {
        QString why;
        const auto s = CoreScenario::fromText(scenario, &why);
        if (!s) {
            qWarning() << why;
            return false;
        }
        m_core->setScenario(*s);
        if (withLog)
            m_core->setLogFile(logPath());
        if (!m_core->listen(socketPath(), &why)) {
            qWarning() << why;
            return false;
        }
        m_channel = std::make_unique<KorrinChannel>(socketPath());
        m_provider = std::make_unique<KorrinProvider>(m_channel.get());
        // As the app does: the provider's messages show in the messenger.
        connect(m_provider.get(), &KorrinProvider::errorRaised, this,
                [](const QString &message, QObject *context) { KorrinMessenger::instance()->showError(message, context); });
        m_provider->setRuleSetRefresh([this] { ++m_refreshes; });
        const bool ready = settle([&] {
            return m_channel->isListening() && m_core->calledMethods().contains(QStringLiteral("getLogFilePath"));
        });
        idle();
        return ready;
    }

    // Lets the socket talk until it falls quiet.
    void idle() { settleQuiet(10ms); }

    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        idle();
    }

    int calls(const char *method) const { return m_core->calledMethods().count(QString::fromLatin1(method)); }

    std::chrono::milliseconds callTime(const char *method) const
    {
        for (const auto &call : m_core->calls()) {
            if (call.method == QLatin1String(method))
                return call.at;
        }
        return -1ms;
    }

    std::optional<bool> routeMode(bool global)
    {
        DriveOptions options;
        options.realQuiet = 5ms;
        return runToCompletion(*m_clock, m_provider->applyRouteMode(global), options);
    }

    QString shownMessage() const
    {
        KorrinMessenger *messenger = KorrinMessenger::instance();
        return messenger->isVisible() ? messenger->message() : QString();
    }

    // Brings the tunnel up through the provider (default scenario timings).
    bool connectTunnel()
    {
        m_provider->toggle(m_page.get(), carriedConfig());
        if (!settle([&] { return m_provider->status() == QLatin1String("STARTING"); }))
            return false;
        advance(300ms);
        return settle([&] { return m_provider->status() == QLatin1String("STARTED"); });
    }

private slots:
    void init()
    {
        setUpChannelCase();
        m_page = std::make_unique<QObject>();
        m_host = std::make_unique<QObject>();
        KorrinMessenger::instance()->attachHost(m_host.get());
        KorrinMessenger::instance()->hide();
        m_refreshes = 0;
    }

    void cleanup()
    {
        KorrinMessenger::instance()->detachHost(m_host.get());
        m_provider.reset();
        tearDownChannelCase();
    }

    // Permission asked and granted, 800 ms of waiting, the start; busy
    // through STARTING, idle again with STARTED.
    void startPathAndTiming()
    {
        QVERIFY(start(R"({"methods":{"checkKorrinPermission":false,"requestKorrinPermission":true},"start":{"delayMs":300}})"));
        QSignalSpy changed(m_provider.get(), &KorrinProvider::changed);
        const AppLocalizations *texts = AppLocalizations::instance();
        QCOMPARE(m_provider->actionText(), texts->connectLabel());
        QCOMPARE(m_provider->stateText(), texts->disconnected());

        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(m_provider->isBusy());
        QVERIFY(!m_provider->canToggle());
        QCOMPARE(m_provider->actionText(), texts->connecting());
        QCOMPARE(m_provider->stateText(), texts->disconnected());
        QCOMPARE(changed.size(), 1);
        QVERIFY(settle([&] { return calls("requestKorrinPermission") == 1; }));
        idle();
        advance(799ms);
        QCOMPARE(calls("startKorrin"), 0);
        advance(1ms);
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTING"); }));
        QCOMPARE(callTime("startKorrin") - callTime("requestKorrinPermission"), 800ms);
        QCOMPARE(m_core->lastConfig(), QString::fromLatin1(kConfigJson));
        QVERIFY(m_provider->isBusy());
        QCOMPARE(m_provider->stateText(), texts->connecting());
        QCOMPARE(m_provider->statusColor(), QColor(0xFF, 0x98, 0x00));

        advance(299ms);
        QVERIFY(m_provider->isBusy());
        advance(1ms);
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTED"); }));
        QVERIFY(!m_provider->isBusy());
        QVERIFY(m_provider->canToggle());
        QCOMPARE(m_provider->connectedAt(), std::optional<std::chrono::milliseconds>(1100ms));
        QCOMPARE(m_provider->actionText(), texts->disconnect());
        QCOMPARE(m_provider->stateText(), texts->connected());
        QCOMPARE(m_provider->statusColor(), QColor(0x4C, 0xAF, 0x50));
        QVERIFY(shownMessage().isEmpty());

        // A second STARTED is no new connection.
        advance(5s);
        const int seen = changed.size();
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return changed.size() == seen + 1; }));
        QCOMPARE(m_provider->connectedAt(), std::optional<std::chrono::milliseconds>(1100ms));
    }

    // A start the core takes and then gives up: busy through STARTING, idle
    // and down with STOPPED, and the next start comes up.
    void startThatStopsAgain()
    {
        QVERIFY(startFromFile("core-first-start-stops.json"));
        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTING"); }));
        QVERIFY(m_provider->isBusy());
        advance(300ms);
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STOPPED"); }));
        QVERIFY(!m_provider->isBusy());
        QVERIFY(!m_provider->connectedAt());
        QVERIFY(shownMessage().isEmpty());
        QVERIFY(connectTunnel());
        QCOMPARE(calls("startKorrin"), 2);
    }

    // The document form of a start: none is no configuration; a document
    // reaches the core as its JSON text.
    void startWithADocument()
    {
        QVERIFY(start("{}"));
        m_provider->toggle(m_page.get(), Json());
        QVERIFY(settle([&] { return !m_provider->isBusy(); }));
        QCOMPARE(shownMessage(), QStringLiteral("Service configuration not available"));
        QCOMPARE(calls("startKorrin"), 0);

        m_provider->toggle(m_page.get(), Json::parse(kConfigJson.toStdString()));
        QVERIFY(settle([&] { return calls("startKorrin") == 1; }));
        QCOMPARE(m_core->lastConfig(), QString::fromUtf8(kConfigJson));
    }

    // A permission the check confirms costs no wait.
    void grantedPermissionStartsAtOnce()
    {
        QVERIFY(start("{}"));
        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(settle([&] { return calls("startKorrin") == 1; }));
        QCOMPARE(calls("requestKorrinPermission"), 0);
        QCOMPARE(callTime("startKorrin"), 0ms);
    }

    // The ways a start ends before the core takes it: each shows its
    // message, leaves the status as it was and the provider idle.
    void startFailures_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("waitMs"); // after the permission request
        QTest::addColumn<int>("starts");
        const AppLocalizations *texts = AppLocalizations::instance();
        QTest::newRow("permission refused")
            << QByteArray(R"({"methods":{"checkKorrinPermission":false,"requestKorrinPermission":false}})") << true
            << texts->servicePermissionRequired() << 0 << 0;
        QTest::newRow("no configuration, after the permission steps")
            << QByteArray(R"({"methods":{"checkKorrinPermission":false}})") << false
            << QStringLiteral("Service configuration not available") << 800 << 0;
        QTest::newRow("start refused") << QByteArray(R"({"methods":{"startKorrin":false}})") << true
                                       << texts->startServiceFailed() << 0 << 1;
        QTest::newRow("no answer to the start") << QByteArray(R"({"methods":{"startKorrin":{"value":null}}})") << true
                                                << texts->startServiceFailed() << 0 << 1;
    }

    void startFailures()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(bool, withConfig);
        QFETCH(QString, message);
        QFETCH(int, waitMs);
        QFETCH(int, starts);
        QVERIFY(start(scenario));
        m_provider->toggle(m_page.get(), withConfig ? carriedConfig() : QString());
        idle();
        if (waitMs > 0) {
            QVERIFY(m_provider->isBusy());
            advance(std::chrono::milliseconds(waitMs));
        }
        QVERIFY(settle([&] { return !m_provider->isBusy(); }));
        QCOMPARE(shownMessage(), message);
        QCOMPARE(m_provider->status(), QStringLiteral("STOPPED"));
        QCOMPARE(calls("startKorrin"), starts);
        QVERIFY(m_provider->canToggle());
    }

    // Without a calling item (or once it is gone) nothing is shown.
    void noMessageWithoutTheCaller()
    {
        QVERIFY(start(R"({"methods":{"startKorrin":{"value":false,"delayMs":100}}})"));
        m_provider->toggle(m_page.get(), carriedConfig());
        idle();
        m_page.reset();
        advance(100ms);
        QVERIFY(settle([&] { return !m_provider->isBusy(); }));
        QVERIFY(shownMessage().isEmpty());
    }

    // While busy, or while the core reports a transition, a toggle does nothing.
    void toggleWhileBusyDoesNothing()
    {
        QVERIFY(start(R"({"methods":{"checkKorrinPermission":{"value":true,"delayMs":100}}})"));
        QSignalSpy changed(m_provider.get(), &KorrinProvider::changed);
        m_provider->toggle(m_page.get(), carriedConfig());
        m_provider->toggle(m_page.get(), carriedConfig());
        QCOMPARE(changed.size(), 1);
        QVERIFY(settle([&] { return calls("checkKorrinPermission") == 1; }));
        advance(100ms);
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTING"); }));
        const int seen = changed.size();
        m_provider->toggle(m_page.get(), carriedConfig());
        idle();
        QCOMPARE(changed.size(), seen);
        QCOMPARE(calls("checkKorrinPermission"), 1);
        QCOMPARE(calls("startKorrin"), 1);
    }

    // An accepted start that the core never reports on: after 30 s the
    // provider is idle again with the status the core gives.
    void watchdogEndsASilentTransition()
    {
        QVERIFY(startFromFile("core-silent.json"));
        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(settle([&] { return calls("startKorrin") == 1; }));
        idle();
        const int reads = calls("getKorrinStatus");
        advance(KorrinProvider::kTransitionWatchdog - 1ms);
        QVERIFY(m_provider->isBusy());
        advance(1ms);
        QVERIFY(!m_provider->isBusy());
        QVERIFY(settle([&] { return calls("getKorrinStatus") == reads + 1; }));
        idle();
        QCOMPARE(m_provider->status(), QStringLiteral("STOPPED"));
        QVERIFY(m_provider->canToggle());
    }

    // A transition the core reports but never finishes is read again every
    // 30 s; a status the client does not know never leaves it busy.
    void stalledAndUnknownStatuses()
    {
        QVERIFY(start("{}"));
        m_core->setStatus(QStringLiteral("STOPPING"));
        QVERIFY(settle([&] { return m_provider->isBusy(); }));
        m_core->setScenario(*CoreScenario::fromText(R"({"status":"PAUSED"})"));
        advance(KorrinProvider::kTransitionWatchdog);
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("PAUSED"); }));
        QVERIFY(!m_provider->isBusy());
        QVERIFY(m_provider->canToggle());
        const AppLocalizations *texts = AppLocalizations::instance();
        QCOMPARE(m_provider->actionText(), texts->connectLabel());
        QCOMPARE(m_provider->stateText(), texts->disconnected());
        QCOMPARE(m_provider->statusColor(), QColor(0xF4, 0x43, 0x36));

        // Pressing it sends nothing to start or stop, and leaves it idle.
        const QStringList before = m_core->calledMethods();
        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(!m_provider->isBusy());
        QVERIFY(settle([&] { return m_core->calledMethods().size() == before.size() + 1; }));
        QCOMPARE(m_core->calledMethods().last(), QStringLiteral("getKorrinStatus"));
        idle();
        QVERIFY(!m_provider->isBusy());
        QCOMPARE(m_provider->status(), QStringLiteral("PAUSED"));
    }

    // A stop the core refuses is said, and the tunnel stays up.
    void refusedStopShowsAnError()
    {
        QVERIFY(start(R"({"methods":{"stopKorrin":false}})"));
        QVERIFY(connectTunnel());
        m_provider->toggle(m_page.get());
        QVERIFY(m_provider->isBusy());
        QCOMPARE(m_provider->actionText(), AppLocalizations::instance()->disconnecting());
        QVERIFY(settle([&] { return !m_provider->isBusy(); }));
        QCOMPARE(shownMessage(), AppLocalizations::instance()->stopServiceFailed());
        QCOMPARE(m_provider->status(), QStringLiteral("STARTED"));
    }

    // The core is a process of its own that can end: when it goes, during
    // a start or while connected, the provider leaves busy and reads the
    // status again at once (no core: "STOPPED"), without waiting for any
    // watchdog; when it comes back (stopped) the loss is over and one
    // toggle connects.
    void coreEndsAndComesBack_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("before");
        QTest::newRow("while connected") << QByteArray("{}") << QStringLiteral("STARTED");
        QTest::newRow("during a start") << QByteArray(R"({"start":{"delayMs":60000}})") << QStringLiteral("STARTING");
    }

    void coreEndsAndComesBack()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, before);
        QVERIFY(start(scenario));
        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTING"); }));
        if (before == QLatin1String("STARTED")) {
            advance(300ms);
            QVERIFY(settle([&] { return m_provider->status() == before; }));
        }
        QVERIFY(m_provider->serviceReachable());
        QVERIFY(!m_provider->serviceLost());

        m_core->close(); // the clock stands still from here
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STOPPED"); }));
        QVERIFY(!m_provider->isBusy());
        QVERIFY(m_provider->canToggle());
        QVERIFY(m_provider->serviceLost());
        QVERIFY(!m_provider->serviceReachable());
        QVERIFY(!m_provider->connectedAt());
        QCOMPARE(m_provider->stateText(), AppLocalizations::instance()->disconnected());

        m_core = std::make_unique<CoreStandIn>();
        QVERIFY(listen("{}")); // stopped
        const int reads = calls("getKorrinStatus");
        advance(KorrinChannel::kMaxReconnectDelay);
        QVERIFY(settle([&] { return !m_provider->serviceLost() && calls("getKorrinStatus") > reads; }));
        idle();
        QVERIFY(m_provider->serviceReachable());
        QCOMPARE(m_provider->status(), QStringLiteral("STOPPED"));
        QVERIFY(connectTunnel());
        QCOMPARE(calls("startKorrin"), 1);
        QVERIFY(shownMessage().isEmpty());
    }

    // With no core at all a start says the service cannot be reached, not
    // that a permission is missing.
    void noCoreSaysTheServiceCannotBeReached()
    {
        m_channel = std::make_unique<KorrinChannel>(socketPath());
        m_provider = std::make_unique<KorrinProvider>(m_channel.get());
        connect(m_provider.get(), &KorrinProvider::errorRaised, this,
                [](const QString &message, QObject *context) { KorrinMessenger::instance()->showError(message, context); });
        idle();
        QVERIFY(!m_provider->serviceReachable());
        m_provider->toggle(m_page.get(), carriedConfig());
        QVERIFY(settle([&] { return !m_provider->isBusy(); }));
        QCOMPARE(shownMessage(), AppLocalizations::instance()->serviceUnreachable());
        QCOMPARE(m_provider->status(), QStringLiteral("STOPPED"));
    }

    void stopPath()
    {
        QVERIFY(start("{}"));
        QVERIFY(connectTunnel());
        m_provider->toggle(m_page.get());
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STOPPING"); }));
        QVERIFY(m_provider->isBusy());
        QVERIFY(!m_provider->connectedAt());
        advance(200ms);
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STOPPED"); }));
        QVERIFY(!m_provider->isBusy());
        QVERIFY(shownMessage().isEmpty());
    }

    // The route mode of a running tunnel switches in the core; a tunnel that
    // is down is not asked.
    void routeModeWhileRunning()
    {
        QVERIFY(start("{}"));
        QCOMPARE(routeMode(true), std::optional<bool>(false));
        QCOMPARE(calls("selectOutbound"), 0);
        QVERIFY(connectTunnel());
        QCOMPARE(routeMode(true), std::optional<bool>(true));
        QCOMPARE(m_core->selectedOutbound(QStringLiteral("DomesticSplit")), QStringLiteral("Proxy"));
        QCOMPARE(routeMode(false), std::optional<bool>(true));
        QCOMPARE(m_core->selectedOutbound(QStringLiteral("DomesticSplit")), QStringLiteral("direct-out"));
        QCOMPARE(m_provider->status(), QStringLiteral("STARTED"));
        QCOMPARE(calls("stopKorrin") + calls("startKorrin"), 1); // no restart
    }

    // A status read that an event overtook is dropped.
    void staleStatusReadIsDropped()
    {
        QVERIFY(start(R"({"methods":{"getKorrinStatus":[{"value":"STOPPED"},{"value":"STARTED","delayMs":100}]}})"));
        m_provider->onAppLifecycleChanged(Qt::ApplicationActive);
        QVERIFY(settle([&] { return calls("getKorrinStatus") == 2; }));
        m_core->setStatus(QStringLiteral("INVALID"));
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("INVALID"); }));
        advance(100ms);
        QCOMPARE(m_provider->status(), QStringLiteral("INVALID"));
        m_provider->onAppLifecycleChanged(Qt::ApplicationInactive);
        idle();
        QCOMPARE(calls("getKorrinStatus"), 2);
    }

    // One rule-set refresh 600 s into each connection; none for a shorter one.
    void ruleSetRefreshOncePerConnection()
    {
        QVERIFY(start("{}"));
        QVERIFY(connectTunnel());
        advance(599s);
        QCOMPARE(m_refreshes, 0);
        advance(1s);
        QCOMPARE(m_refreshes, 1);
        QVERIFY(m_provider->ruleSetRefreshed());
        m_provider->onAppLifecycleChanged(Qt::ApplicationActive);
        advance(1h);
        QCOMPARE(m_refreshes, 1);

        // Down before its time: nothing; up again: a new 600 s.
        m_core->setStatus(QStringLiteral("STOPPED"));
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTED") && !m_provider->ruleSetRefreshed(); }));
        advance(599s);
        m_core->setStatus(QStringLiteral("STOPPED"));
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STOPPED"); }));
        advance(1h);
        QCOMPARE(m_refreshes, 1);
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return m_provider->status() == QLatin1String("STARTED"); }));
        advance(600s);
        QCOMPARE(m_refreshes, 2);
    }

    // After dispose nothing happens: no events, timers, late answers or
    // calls reach the provider, and no one is notified.
    void nothingAfterDisposal()
    {
        QVERIFY(start(R"({"methods":{"getKorrinStatus":[{"value":"STOPPED"},{"value":"STARTED","delayMs":100}]}})", true));
        QVERIFY(connectTunnel());
        m_provider->onAppLifecycleChanged(Qt::ApplicationActive); // a status read on its way
        QVERIFY(settle([&] { return calls("getKorrinStatus") == 2; }));
        QSignalSpy changed(m_provider.get(), &KorrinProvider::changed);
        QSignalSpy lines(m_provider->logModel(), &ServiceLog::linesChanged);
        QSignalSpy closed(m_channel.get(), &KorrinChannel::statusStreamClosed);
        m_provider->dispose();
        QCOMPARE(closed.size(), 1);

        m_core->setStatus(QStringLiteral("STOPPED"));
        m_core->appendLog(QStringLiteral("after the end"));
        advance(1h);
        m_provider->toggle(m_page.get(), carriedConfig());
        m_provider->onAppLifecycleChanged(Qt::ApplicationActive);
        QCOMPARE(routeMode(true), std::optional<bool>(false));
        idle();
        QCOMPARE(changed.size(), 0);
        QCOMPARE(lines.size(), 0);
        QCOMPARE(m_provider->status(), QStringLiteral("STARTED"));
        QCOMPARE(m_refreshes, 0);
        QCOMPARE(calls("getKorrinStatus"), 2);
        QCOMPARE(calls("selectOutbound") + calls("stopKorrin"), 0);
    }

    // The service log follows the core's log file once a second; emptying it
    // empties the file. Neither the log nor its export, nor any developer
    // log line, holds a credential of the configuration.
    void serviceLogFollowsTheCore()
    {
        LogCapture developerLog;
        QVERIFY(start(R"({"logGrowth":{"everyMs":1000,"line":"traffic tick {n}","count":5}})", true));
        QVERIFY(developerLog.contains(QStringLiteral("lumvaren.vpn: [KorrinProvider] Using native log path: ") + logPath()));
        QVERIFY(connectTunnel());
        QVERIFY(m_provider->logModel()->isActive());
        advance(2s);
        QStringList logs = m_provider->logs();
        QVERIFY2(logs.size() >= 4, qPrintable(logs.join(u'\n')));
        QVERIFY(logs.last().endsWith(QLatin1String("INFO traffic tick 2")));
        QCOMPARE(m_provider->logModel()->rowCount(), logs.size());

        m_provider->clearLogs();
        QVERIFY(m_provider->logs().isEmpty());
        QCOMPARE(QFileInfo(logPath()).size(), 0);
        advance(1s);
        QCOMPARE(m_provider->logs().size(), 1);
        QVERIFY(m_provider->logs().first().endsWith(QLatin1String("INFO traffic tick 3")));

        const QString exported = m_provider->exportServiceLogs();
        QVERIFY(exported.contains(QLatin1String("Total entries: 1\n")));
        for (const QString &text : {exported, m_provider->logs().join(u'\n'), QString::fromUtf8(TestPaths::readFile(logPath())),
                                    developerLog.all().join(u'\n')})
            QVERIFY2(!text.contains(QLatin1String("SECRET")), qPrintable(text));
    }

    // QML sees the application's provider itself, with its state, texts and
    // log model.
    void qmlSeesTheAppProvider()
    {
        QVERIFY(start("{}"));
        KorrinProvider::setAppInstance(m_provider.get());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Lumvaren.Vpn\nQtObject {\n"
                          "  property QtObject provider: KorrinProvider\n"
                          "  property string status: KorrinProvider.status\n"
                          "  property string action: KorrinProvider.actionText\n"
                          "  property int lines: KorrinProvider.logModel.count\n"
                          "  property bool simulated: KorrinProvider.isSimulated\n"
                          "}",
                          QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("provider").value<QObject *>(), m_provider.get());
        QCOMPARE(engine.singletonInstance<KorrinProvider *>(qmlTypeId("Lumvaren.Vpn", 1, 0, "KorrinProvider")),
                 m_provider.get());
        QCOMPARE(root->property("status").toString(), QStringLiteral("STOPPED"));
        QCOMPARE(root->property("action").toString(), AppLocalizations::instance()->connectLabel());
        QCOMPARE(root->property("simulated").toBool(), false);
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return root->property("status").toString() == QLatin1String("STARTED"); }));
        QCOMPARE(root->property("action").toString(), AppLocalizations::instance()->disconnect());
        root.reset();
        KorrinProvider::setAppInstance(nullptr);
    }

    // A core without a log file: the log stays off and empty.
    void noLogFile()
    {
        LogCapture developerLog;
        QVERIFY(start("{}"));
        QVERIFY(developerLog.contains(QStringLiteral("lumvaren.vpn: [KorrinProvider] Error: No log path returned from native")));
        QVERIFY(!m_provider->logModel()->isActive());
        QSignalSpy lines(m_provider->logModel(), &ServiceLog::linesChanged);
        m_provider->clearLogs();
        QCOMPARE(lines.size(), 1);
        QVERIFY(m_provider->exportServiceLogs().contains(QLatin1String("Total entries: 0\n")));
    }
};

} // namespace tst_korrinprovider_ns

LUMVAREN_TEST_MAIN(tst_korrinprovider_ns::TestKorrinProvider)
#include "tst_korrinprovider.moc"
