#include "connectivitywatcher.h"
#include "corestandin.h"
#include "fakeclock.h"
#include "korrinchannel.h"
#include "korrinprovider.h"
#include "json.h"
#include "networkchangewatcher.h"
#include "pooledhttpclient.h"
#include "testmain.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_networkchangewatcher_ns {

using namespace std::chrono_literals;


// The tunnel provider as the watcher sees it: a status and a change
// notification. Counts its listeners.
class FakeTunnel : public QObject
{
    Q_OBJECT
public:
    QString status = QStringLiteral("STOPPED");
    int listeners = 0;

    void set(const QString &s)
    {
        status = s;
        emit changed();
    }

signals:
    void changed();

protected:
    void connectNotify(const QMetaMethod &signal) override
    {
        // Qt calls this for a connection to any signal, so the comparison keeps others, such as
        // destroyed(), out of the count.
        if (signal == QMetaMethod::fromSignal(&FakeTunnel::changed))
            ++listeners;
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&FakeTunnel::changed))
            --listeners;
    }
};

// A connectivity monitor that answers what the test says, or fails. Counts
// its listeners.
class FakeConnectivity : public ConnectivityMonitor
{
    Q_OBJECT
public:
    QList<ConnectivityKind> kinds{ConnectivityKind::wifi};
    bool fails = false;
    int listeners = 0;

    // Being a coroutine, it stores the exception in the task, so the caller meets the failure when
    // it awaits the result and not at the call. Neither path suspends, so the answer is ready at
    // once.
    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override
    {
        if (fails)
            throw ClientError(ClientError::Kind::Socket, QStringLiteral("the connectivity monitor is unavailable"));
        co_return kinds;
    }

    void report(const QList<ConnectivityKind> &k)
    {
        // The signal carries no list, so kinds must be set before it is emitted: a listener that
        // asks in response then gets the new answer.
        kinds = k;
        emit connectivityChanged();
    }

protected:
    void connectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&ConnectivityMonitor::connectivityChanged))
            ++listeners;
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&ConnectivityMonitor::connectivityChanged))
            --listeners;
    }
};

namespace {

// Order and duplicates are kept, so "vpn,wifi,vpn" gives three entries, and empty text gives an
// empty list. An unknown name does not fail: it yields the enum's zero value.
QList<ConnectivityKind> kindsOf(const QString &text)
{
    static const QHash<QString, ConnectivityKind> byName{
        {"wifi", ConnectivityKind::wifi},           {"ethernet", ConnectivityKind::ethernet},
        {"mobile", ConnectivityKind::mobile},       {"vpn", ConnectivityKind::vpn},
        {"satellite", ConnectivityKind::satellite}, {"bluetooth", ConnectivityKind::bluetooth},
        {"other", ConnectivityKind::other},         {"none", ConnectivityKind::none}};
    QList<ConnectivityKind> kinds;
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        kinds.append(byName.value(name.trimmed()));
    return kinds;
}

Qt::ApplicationState stateOf(const QString &name)
{
    if (name == QLatin1String("paused"))
        return Qt::ApplicationSuspended;
    if (name == QLatin1String("hidden"))
        return Qt::ApplicationHidden;
    if (name == QLatin1String("inactive"))
        return Qt::ApplicationInactive;
    // "resumed" ends up here, as does a misspelt name.
    return Qt::ApplicationActive;
}

} // namespace

class TestNetworkChangeWatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<FakeTunnel> tunnel;
    std::unique_ptr<FakeConnectivity> network;
    std::unique_ptr<NetworkChangeWatcher> watcher;
    // Reasons in the order the resets happened. Qt Test runs all tests on one object, so init()
    // has to clear it.
    QStringList resets;

    void bindWatcher()
    {
        // The getter reads the status at the time of the call. A test that needs another starting
        // status sets it before binding.
        watcher->bind(tunnel.get(), [t = tunnel.get()] { return t->status; });
    }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        tunnel = std::make_unique<FakeTunnel>();
        network = std::make_unique<FakeConnectivity>();
        watcher = std::make_unique<NetworkChangeWatcher>();
        resets.clear();
        watcher->setConnectivitySource([n = network.get()] { return n; });
        // The action is passed no reason and asks the watcher for it, which relies on the watcher
        // storing the reason before it runs the action.
        watcher->setResetAction([this] { resets.append(watcher->lastResetReason()); });
    }

    void cleanup()
    {
        // The watcher goes first because its callbacks hold raw pointers to the network and the
        // tunnel.
        watcher.reset();
        network.reset();
        tunnel.reset();
        clock.reset();
    }

    // Each step happens 2 s after the one before unless it starts with
    // "+<ms> ". Steps: "net:<kinds>" (a connectivity report), "status:<text>"
    // (the provider changes), "notify" (a change notification with the same
    // status), "life:<state>".
    void triggers_data()
    {
        QTest::addColumn<QString>("initialStatus");
        QTest::addColumn<QString>("atBinding"); // the connectivity when binding
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        using L = QStringList;
        // An empty second column makes the check at binding fail, so ethernet is the first known
        // state and there is nothing to compare it with.
        QTest::newRow("first report resets nothing") << "STOPPED" << "" << L{"net:ethernet"} << L{};
        QTest::newRow("first answer after a failed one") << "STOPPED" << "" << L{"net:ethernet", "net:wifi"}
                                                         << L{"network-changed"};
        QTest::newRow("state at binding is the first report") << "STOPPED" << "wifi" << L{"net:wifi"} << L{};
        // VPN entries are left out of the comparison, so both reports still amount to wifi alone.
        QTest::newRow("adding a VPN interface") << "STOPPED" << "wifi" << L{"net:wifi,vpn", "net:vpn,wifi,vpn"} << L{};
        QTest::newRow("wifi to ethernet") << "STOPPED" << "wifi" << L{"net:ethernet"} << L{"network-changed"};
        QTest::newRow("same kinds in another order") << "STOPPED" << "wifi,ethernet" << L{"net:ethernet,wifi,wifi"} << L{};
        QTest::newRow("offline and back") << "STOPPED" << "wifi" << L{"net:none", "net:wifi"}
                                          << L{"network-changed", "network-changed"};
        QTest::newRow("first STOPPED to STARTED") << "STOPPED" << "wifi" << L{"status:STARTED"} << L{};
        // STOPPED to STARTED is free as the first change. STOPPING and STARTING cause no reset,
        // while reaching STOPPED, STARTED and INVALID after that causes one each.
        QTest::newRow("later changes reset") << "STOPPED" << "wifi"
                                             << L{"status:STARTED", "status:STOPPING", "status:STOPPED", "status:STARTING",
                                                  "status:STARTED", "status:INVALID"}
                                             << L{"tunnel-STOPPED", "tunnel-STARTED", "tunnel-INVALID"};
        // INVALID uses up the first change, so the STARTED that follows is no longer exempt.
        QTest::newRow("first change not to STARTED") << "STOPPED" << "wifi" << L{"status:INVALID", "status:STARTED"}
                                                     << L{"tunnel-INVALID", "tunnel-STARTED"};
        // The exemption needs STOPPED as the status before: coming from STARTING, even a first
        // change to STARTED resets.
        QTest::newRow("first change from STARTING") << "STARTING" << "wifi" << L{"status:STARTED"} << L{"tunnel-STARTED"};
        QTest::newRow("notification without a change") << "STARTED" << "wifi" << L{"notify", "notify"} << L{};
        QTest::newRow("two changes 0.5 s apart") << "STOPPED" << "wifi" << L{"net:ethernet", "+500 net:wifi"}
                                                 << L{"network-changed"};
        // INVALID comes 500 ms after the reset and is dropped. The notification at 900 ms does not
        // bring it back.
        QTest::newRow("dropped, not postponed") << "STOPPED" << "wifi"
                                                << L{"net:ethernet", "+500 status:INVALID", "+400 notify"}
                                                << L{"network-changed"};
        // The limit is inclusive: exactly 1000 ms after the last reset, a new one is allowed.
        QTest::newRow("a second apart") << "STOPPED" << "wifi" << L{"net:ethernet", "+1000 net:wifi"}
                                        << L{"network-changed", "network-changed"};
        // Passing through inactive alone is not a return from the background. Only the resume
        // after paused counts, and the repeated resume adds nothing.
        QTest::newRow("resumed from the background") << "STOPPED" << "wifi"
                                                     << L{"life:resumed", "life:inactive", "life:resumed", "life:paused",
                                                          "life:resumed", "life:resumed"}
                                                     << L{"app-resumed"};
        // The inactive step between hidden and resumed must not make the watcher forget that the
        // app was in the background.
        QTest::newRow("hidden then resumed") << "STOPPED" << "wifi" << L{"life:hidden", "life:inactive", "life:resumed"}
                                             << L{"app-resumed"};
    }

    void triggers()
    {
        QFETCH(QString, initialStatus);
        QFETCH(QString, atBinding);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        tunnel->status = initialStatus;
        network->fails = atBinding.isEmpty(); // no answer at binding
        network->kinds = kindsOf(atBinding);
        bindWatcher();
        for (QString step : steps) {
            std::chrono::milliseconds gap = 2000ms;
            if (step.startsWith(QLatin1Char('+'))) {
                const qsizetype space = step.indexOf(QLatin1Char(' '));
                // For "+500 net:wifi" the space is at index 4, so mid(1, 3) gives 500 and the step
                // becomes "net:wifi".
                gap = std::chrono::milliseconds(step.mid(1, space - 1).toInt());
                step = step.mid(space + 1);
            }
            // Time moves before the step, so the first step too comes 2 s after binding by
            // default.
            clock->advance(gap);
            const QString value = step.section(QLatin1Char(':'), 1);
            // Only the check made at binding may fail; from the first step on the monitor answers.
            network->fails = false;
            if (step.startsWith(QLatin1String("net:")))
                network->report(kindsOf(value));
            else if (step.startsWith(QLatin1String("status:")))
                tunnel->set(value);
            else if (step == QLatin1String("notify"))
                emit tunnel->changed();
            else if (step.startsWith(QLatin1String("life:")))
                watcher->onAppLifecycleChanged(stateOf(value));
            else
                QFAIL(qPrintable("unknown step " + step));
        }
        // No event loop runs between the steps and this check, so a reset has to happen within the
        // step that causes it.
        QCOMPARE(resets, expected);
    }

    void bindingTwiceKeepsOneOfEachListener()
    {
        bindWatcher();
        bindWatcher();
        QCOMPARE(tunnel->listeners, 1);
        QCOMPARE(network->listeners, 1);
        QVERIFY(watcher->isObservingLifecycle());
        // Binding forgets what it saw: the new first change is a first again.
        tunnel->set(QStringLiteral("STARTED"));
        QCOMPARE(resets, QStringList());

        watcher->detach();
        QCOMPARE(tunnel->listeners, 0);
        QCOMPARE(network->listeners, 0);
        QVERIFY(!watcher->isObservingLifecycle());
        // Moves past the one-second spacing, so an empty list means the watcher no longer listens,
        // not that a reset came too soon.
        clock->advance(2s);
        network->report(kindsOf("ethernet"));
        tunnel->set(QStringLiteral("STOPPED"));
        QCOMPARE(resets, QStringList());
    }

    // The app's own lifecycle notifications reach the watcher.
    void followsTheApplicationState()
    {
        bindWatcher();
        // Emitting the signal by name leaves qGuiApp's own applicationState() unchanged, so the
        // watcher can learn the state only from the signal's argument.
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationHidden));
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        QCOMPARE(resets, QStringList({"app-resumed"}));
    }

    // Attached to the tunnel provider, the watcher follows the status the
    // core reports.
    void attachFollowsTheTunnelProvider()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("run/core.sock"));
        CoreStandIn core;
        QString why;
        QVERIFY2(core.listen(socket, &why), qPrintable(why));
        KorrinChannel channel(socket);
        KorrinProvider provider(&channel);
        QVERIFY(settle([&] { return channel.isListening(); }));
        settleQuiet(10ms);
        watcher->attach(&provider);

        core.setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return provider.status() == QLatin1String("STARTED"); }));
        // Keeps the STOPPED below clear of the one-second spacing. The expected list holds that
        // change alone, since the first STARTED resets nothing.
        clock->advance(2s);
        core.setStatus(QStringLiteral("STOPPED"));
        QVERIFY(settle([&] { return provider.status() == QLatin1String("STOPPED"); }));
        QCOMPARE(resets, QStringList({"tunnel-STOPPED"}));
        provider.dispose();
    }

    // The reset retires the shared pooled client: the next request gets a
    // new one.
    void resetRetiresTheSharedClient()
    {
        // A separate watcher, because init() replaced the reset action of the shared one with the
        // recorder.
        NetworkChangeWatcher real;
        // A QPointer turns null if the client is deleted, so the check below also shows that the
        // retired client still exists right after the reset.
        const QPointer<PooledHttpClient> before = PooledHttpClient::shared();
        real.resetConnections(QStringLiteral("network-changed"));
        QVERIFY(!PooledHttpClient::hasShared());
        QVERIFY(before && before->isRetired());
        QCOMPARE(real.resetCount(), 1);
    }
};

} // namespace tst_networkchangewatcher_ns

LUMVAREN_TEST_MAIN(tst_networkchangewatcher_ns::TestNetworkChangeWatcher)
#include "tst_networkchangewatcher.moc"
