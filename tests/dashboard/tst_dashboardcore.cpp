#include "applocalizations.h"
#include "corestandincase.h"
#include "dashboardfakes.h"
#include "dashboardscreen.h"
#include "fakeconnectivity.h"
#include "korrinchannel.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "korrintunnel.h"
#include "taskrunner.h"
#include "testpaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A configuration the stand-in runs, with the core's cache file on.
QByteArray configJson(const char *node)
{
    return QByteArray(
               "{\"experimental\":{\"cache_file\":{\"enabled\":true}},\"outbounds\":["
               "{\"type\":\"selector\",\"tag\":\"Proxy\",\"outbounds\":[\"auto\"],\"default\":\"auto\"},"
               "{\"type\":\"urltest\",\"tag\":\"auto\",\"outbounds\":[\"")
           + node
           + "\"]},{\"type\":\"vless\",\"tag\":\"" + node
           + "\",\"server\":\"n.nodes.example\",\"server_port\":443,\"uuid\":\"SECRET\"},"
             "{\"type\":\"direct\",\"tag\":\"direct-out\"}]}";
}

QString encoded(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

} // namespace

// The dashboard over the real tunnel provider, talking to the core stand-in.
class TestDashboardCore : public QObject, public CoreStandInCase
{
    Q_OBJECT

    std::unique_ptr<FakeConnectivity> m_network;
    std::unique_ptr<KorrinChannel> m_channel;
    std::unique_ptr<KorrinProvider> m_provider;
    std::unique_ptr<KorrinTunnel> m_tunnel;
    std::unique_ptr<FakeDashboardAccount> m_account;
    std::unique_ptr<DashboardScreen> m_screen;
    std::unique_ptr<QObject> m_orb;
    std::unique_ptr<QObject> m_host;

    bool start(const QByteArray &scenario)
    {
        QString why;
        const auto s = CoreScenario::fromText(scenario, &why);
        if (!s)
            return false;
        m_core->setScenario(*s);
        if (!m_core->listen(socketPath(), &why))
            return false;
        m_channel = std::make_unique<KorrinChannel>(socketPath());
        m_provider = std::make_unique<KorrinProvider>(m_channel.get());
        m_provider->setRuleSetRefresh([] {});
        if (!settle([&] { return m_channel->isListening(); }))
            return false;
        idle();
        m_tunnel = std::make_unique<KorrinTunnel>(m_provider.get());
        m_screen = std::make_unique<DashboardScreen>();
        m_screen->setAccount(m_account.get());
        m_screen->setTunnel(m_tunnel.get());
        m_screen->setNavigator([](const QString &) {});
        m_screen->setPreparation([](Json config, bool, std::optional<QString>) -> QCoro::Task<Json> {
            co_return config;
        });
        m_screen->afterFirstFrame();
        return true;
    }

    void idle() { settleQuiet(10ms); }

    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        idle();
    }

    bool statusIs(const char *status)
    {
        return settle([&] { return m_provider->status() == QLatin1String(status); });
    }

    int calls(const char *method) const { return m_core->calledMethods().count(QString::fromLatin1(method)); }

    // Presses the orb as the page does: only while it takes presses.
    bool pressOrb()
    {
        if (!m_screen->orbEnabled())
            return false;
        m_screen->connectOrb(m_orb.get());
        return true;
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
        KorrinMessenger::instance()->attachHost(m_host.get());
        KorrinMessenger::instance()->hide();
    }

    void cleanup()
    {
        KorrinMessenger::instance()->detachHost(m_host.get());
        m_screen.reset();
        m_tunnel.reset();
        m_provider.reset();
        m_channel.reset();
        m_core.reset();
        settle();
        ConnectivityWatcher::setInstance(nullptr);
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
        QCOMPARE(m_core->lastConfig(), QString::fromLatin1(configJson("n1")));

        advance(300ms);
        QVERIFY(statusIs("STARTED"));
        QCOMPARE(m_screen->labelStateText(), texts->connected());
        QCOMPARE(m_screen->orbLabel(), texts->connected());
        QCOMPARE(m_screen->visualStateText(), QStringLiteral("connected"));

        // The start check stores the configuration that came up.
        advance(5s);
        QCOMPARE(m_account->saved, QStringList{encoded(configJson("n1"))});
        QVERIFY(!m_screen->connectInProgress());

        QVERIFY(pressOrb());
        QVERIFY(statusIs("STOPPING"));
        QCOMPARE(m_screen->labelStateText(), texts->disconnecting());
        advance(200ms);
        QVERIFY(statusIs("STOPPED"));
        QCOMPARE(m_screen->labelStateText(), texts->disconnected());
        QCOMPARE(calls("startKorrin"), 1);
        QCOMPARE(calls("stopKorrin"), 1);
        QCOMPARE(m_account->configReads, 1);
    }

    // The first start stops by itself: one retry, with the core's cache file
    // switched off in what the core receives.
    void firstStartStopsOneRetry()
    {
        QFile scenario(TestPaths::peerScenario("core-first-start-stops.json"));
        QVERIFY(scenario.open(QIODevice::ReadOnly));
        m_account->config = encoded(configJson("n1"));
        m_account->fetched = {encoded(configJson("n2"))};
        QVERIFY(start(scenario.readAll()));

        QVERIFY(pressOrb());
        QVERIFY(statusIs("STARTING"));
        // The check is armed once the core accepted the start.
        QVERIFY(settle([&] { return m_screen->verifyPending(); }));
        advance(300ms);
        QVERIFY(statusIs("STOPPED"));
        QCOMPARE(calls("startKorrin"), 1);

        advance(4700ms);
        QVERIFY(settle([&] { return calls("startKorrin") == 2; }));
        const auto received = JsonText::parse(m_core->lastConfig().value_or(QString()).toUtf8());
        QVERIFY(received);
        QVERIFY((*received)["experimental"]["cache_file"]["enabled"] == Json(false));
        QVERIFY((*received)["outbounds"][2]["tag"] == Json("n2"));
        QCOMPARE(m_account->fetchPersist, QList<bool>{false});
        QVERIFY(m_account->saved.isEmpty());

        advance(300ms);
        QVERIFY(statusIs("STARTED"));
        advance(5s);
        // Stored as fetched, the cache file setting untouched.
        QCOMPARE(m_account->saved, QStringList{encoded(configJson("n2"))});
        advance(30s);
        QCOMPARE(calls("startKorrin"), 2);
        QVERIFY(!m_screen->connectInProgress());
    }
};

QTEST_MAIN(TestDashboardCore)
#include "tst_dashboardcore.moc"
