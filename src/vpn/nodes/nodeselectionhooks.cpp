/*
 * Wires node selection to the running application: production() fills the hook struct with
 * callables, and the pool, clock and preferences are looked up anew at each call. The two
 * subscription hooks work alike: each makes a heap relay that forwards notifications and returns a
 * closure that deletes it, so the subscriber must keep that closure and call it to end delivery.
 */
#include "nodeselectionhooks.h"

#include "clock.h"
#include "connectivityrelay.h"
#include "lifecyclerelay.h"
#include "nodeprober.h"
#include "preferences.h"
#include "storagekeys.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

NodeAppState appStateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return NodeAppState::Resumed;
    case Qt::ApplicationInactive:
        return NodeAppState::Inactive;
    case Qt::ApplicationHidden:
        return NodeAppState::Hidden;
    case Qt::ApplicationSuspended:
        return NodeAppState::Paused;
    }
    // Reached only by a value outside the four cases; Detached is never produced here.
    return NodeAppState::Inactive;
}

// The node is taken by value so that it lives in the coroutine frame while the probe is suspended.
QCoro::Task<ProbeResult> probeWithProber(ProbeNode node, AbortSignalPtr abort)
{
    co_return co_await NodeProber::probeNode(node.server, node.port, std::move(abort), node.alpn, node.sni);
}

} // namespace

NodeSelectionHooks NodeSelectionHooks::production()
{
    NodeSelectionHooks h;
    h.taskPool = []() -> KeyedTaskPool & { return NodeProber::pool(); };
    h.probe = probeWithProber;
    h.clock = [] { return Clock::instance().wallNow(); };
    h.checkConnectivity = ConnectivityRelay::currentKinds;
    h.connectivityChanges = [](std::function<void(const QStringList &)> deliver) -> std::function<void()> {
        QPointer<ConnectivityRelay> relay(new ConnectivityRelay(std::move(deliver)));
        return [relay] { delete relay.data(); };
    };
    h.observeLifecycle = [](std::function<void(NodeAppState)> callback) -> std::function<void()> {
        QCoreApplication *app = QCoreApplication::instance();
        // QGuiApplication has this signal, a plain QCoreApplication does not; the empty function
        // returned then must be tested before it is called.
        if (!app || app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)") < 0)
            return {};
        auto *relay = new LifecycleRelay([callback = std::move(callback)](Qt::ApplicationState state) {
            callback(appStateOf(state));
        });
        QObject::connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), relay,
                         SLOT(onStateChanged(Qt::ApplicationState)));
        // The guard turns null if the relay dies first, so a repeated call deletes null, which
        // does nothing.
        QPointer<LifecycleRelay> guard(relay);
        return [guard] { delete guard.data(); };
    };
    h.readBreakerUntil = [] { return Preferences::instance().getInt(StorageKeys::nodeSelectionBreakerUntilMs()); };
    h.writeBreakerUntil = [](qint64 ms) { Preferences::instance().setInt(StorageKeys::nodeSelectionBreakerUntilMs(), ms); };
    return h;
}
