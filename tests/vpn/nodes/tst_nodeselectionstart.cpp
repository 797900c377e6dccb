// From probe to core: node selection probes loopback nodes (some ports
// closed) through the real prober, the preparation before the start runs with
// node selection as its step, and the core stand-in
// receives a configuration whose automatic groups list the reachable nodes
// first and the closed ones last; the start's log line and the reordered
// start's success are checked on the way.
#include "confighelper.h"
#include "configtext.h"
#include "corestandin.h"
#include "korrinchannel.h"
#include "korrinprovider.h"
#include "logcapture.h"
#include "nodeprober.h"
#include "nodeselection.h"
#include "preferences.h"
#include "probeservers.h"
#include "startpreparation.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_nodeselectionstart_ns {

using namespace std::chrono_literals;

namespace {

Json node(const char *tag, quint16 port)
{
    return Json{{"type", "trojan"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", port},
                {"password", "SECRET-1"}};
}

QStringList members(const Json &config, const char *group)
{
    QStringList out;
    for (const Json &o : config["outbounds"]) {
        if (o["tag"] == group) {
            for (const Json &m : o["outbounds"])
                out << QString::fromStdString(m.get<std::string>());
        }
    }
    return out;
}

} // namespace

class TestNodeSelectionStart : public QObject
{
    Q_OBJECT
private slots:
    void reachableNodesFirstClosedOnesLast()
    {
        QTemporaryDir dir;
        FakeClock clock;
        MemoryPreferences prefs;
        Preferences::setInstance(&prefs);
        LogCapture logs;

        HoldingServer open1, open2, open3;
        const Json config = {
            {"outbounds", Json::array({
                {{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", {"auto", "DE"}}, {"default", "auto"}},
                {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"c1", "o1", "c2", "o2", "DE"}}},
                {{"type", "urltest"}, {"tag", "DE"}, {"outbounds", {"c3", "o3"}}},
                node("c1", closedPort()), node("o1", open1.port()), node("c2", closedPort()),
                node("o2", open2.port()), node("c3", closedPort()), node("o3", open3.port()),
                {{"type", "direct"}, {"tag", "direct-out"}}})},
            {"route", {{"final", "Proxy"}}}};
        const QString carried = ConfigText::encode(config);

        CoreStandIn core;
        QString why;
        const QString socket = dir.filePath(QStringLiteral("run/core.sock"));
        QVERIFY2(core.listen(socket, &why), qPrintable(why));
        KorrinChannel channel(socket);
        KorrinProvider provider(&channel);
        QVERIFY(settle([&] { return channel.isListening(); }));

        NodeSelection::Hooks hooks = NodeSelection::Hooks::production();
        hooks.checkConnectivity = []() -> QCoro::Task<std::optional<QStringList>> {
            co_return QStringList{QStringLiteral("ethernet")};
        };
        hooks.connectivityChanges = {};
        hooks.observeLifecycle = {};
        NodeSelection selection(hooks);
        NodeSelection::Bindings bindings = NodeSelection::tunnelBindings(&provider, &channel);
        bindings.encodedConfig = [carried] { return carried; };
        bindings.selectedZone = [] { return std::optional<QString>(); };
        bindings.settingsLoaded = []() -> QCoro::Task<> { co_return; };
        bindings.isCountryBlocked = [](const QString &) { return false; };
        selection.bind(bindings);

        // The app-open run asks the core, then probes every node on loopback.
        QVERIFY(settle([&] { return selection.recordCount() == 6 && selection.probesInFlight() == 0; }));
        const ProbeVerdicts verdicts = selection.freshProbeResults();
        QCOMPARE(std::count_if(verdicts.begin(), verdicts.end(), [](const ProbeVerdict &v) { return v.ok; }), 3);

        // The whole preparation before a start, with node selection as its step.
        selection.attachToStartPreparation();
        TaskWatch<QString> prepared(ConfigHelper::prepareConfig(carried, false, std::nullopt));
        QVERIFY(settle([&] { return prepared.done(); }));
        StartPreparation::detachNodeSelection();
        QCOMPARE(logs.lines(QStringLiteral("lumvaren.vpn")).filter(QStringLiteral("connect: ")),
                 QStringList{"NodeSelection: connect: reordered=true reason=ok stage=0 promoted=3 failed-last=3 nodes=6"});

        TaskWatch<> started(provider.toggle(nullptr, *prepared.value()));
        QVERIFY(settle([&] { return core.lastConfig().has_value(); }));
        const auto received = JsonText::parse(core.lastConfig()->toUtf8());
        QVERIFY(received);
        QCOMPARE(members(*received, "auto"), (QStringList{"o1", "o2", "DE", "c1", "c2"}));
        QCOMPARE(members(*received, "DE"), (QStringList{"o3", "c3"}));
        QCOMPARE(members(*received, "Proxy"), (QStringList{"auto", "DE"}));

        // The reordered start comes up: the next start promotes six.
        QVERIFY(driveFakeClock(clock, [&] { return provider.status() == QLatin1String("STARTED"); }, {5s, 5ms}));
        QCOMPARE(selection.level(), 1);
        QVERIFY(!logs.contains(QStringLiteral("SECRET-1")));

        selection.detach();
        Preferences::setInstance(nullptr);
    }
};

} // namespace tst_nodeselectionstart_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_nodeselectionstart_ns::TestNodeSelectionStart)
#include "tst_nodeselectionstart.moc"
