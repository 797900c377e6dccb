/*
 * Connectivity reports, tunnel status changes and the app's return to the foreground are each
 * filtered by their own slot and end in resetConnections(), which spaces them out and runs the
 * reset action. bind() takes the starting state that later events are compared with and makes the
 * connections; detach() undoes those connections. The time of the last reset belongs to the object
 * and not to a binding, so binding again does not shorten the wait.
 */
#include "networkchangewatcher.h"

#include "clock.h"
#include "tunnelstatus.h"
#include "korrinprovider.h"
#include "pooledhttpclient.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include <algorithm>

namespace {

// The kinds of a report that count: vpn left out, each kind once, in a fixed
// order (the order and repetitions of a report mean nothing).
QList<ConnectivityKind> countedKinds(const QList<ConnectivityKind> &kinds)
{
    // A report of vpn alone gives the same empty list as an empty report. Without the sort, two
    // reports of the same kinds in another order would compare as different.
    QList<ConnectivityKind> counted;
    for (ConnectivityKind kind : kinds) {
        if (kind != ConnectivityKind::vpn && !counted.contains(kind))
            counted.append(kind);
    }
    std::sort(counted.begin(), counted.end());
    return counted;
}

QMetaMethod slotOf(const char *signature)
{
    // The text has to match the slot's signature as Qt normalizes it. An unknown one gives index
    // -1 and an invalid method, which shows at run time and not when compiling.
    const QMetaObject &meta = NetworkChangeWatcher::staticMetaObject;
    return meta.method(meta.indexOfSlot(signature));
}

} // namespace

NetworkChangeWatcher::NetworkChangeWatcher(QObject *parent)
    : QObject(parent)
    , m_sourceGetter([] { return &ConnectivityWatcher::instance(); })
    , m_resetAction([] { PooledHttpClient::resetShared(); })
{
}

NetworkChangeWatcher::~NetworkChangeWatcher()
{
    detach();
}

NetworkChangeWatcher *NetworkChangeWatcher::instance()
{
    static NetworkChangeWatcher *watcher = new NetworkChangeWatcher;
    return watcher;
}

void NetworkChangeWatcher::attach(KorrinProvider *provider)
{
    // The getter can outlive the provider, so it holds a guarded pointer; once the provider is
    // gone, the status reads as empty.
    const QPointer<KorrinProvider> watched(provider);
    bind(provider, [watched] { return watched ? watched->status() : QString(); });
}

void NetworkChangeWatcher::bind(QObject *provider, StatusGetter statusGetter)
{
    // Has to come first, because it clears the provider and the getter that the next lines set.
    detach();
    m_provider = provider;
    m_statusGetter = std::move(statusGetter);
    m_lastStatus = m_statusGetter ? m_statusGetter() : QString();
    m_sawStatusChange = false;
    m_lastKinds.reset();
    m_inBackground = false;

    // The provider's change notification, whatever its class.
    if (provider) {
        const QMetaObject *meta = provider->metaObject();
        const int changed = meta->indexOfSignal("changed()");
        if (changed >= 0)
            m_providerConnection = connect(provider, meta->method(changed), this, slotOf("onTunnelChanged()"));
    }

    // Connectivity reports; the state at binding is the first of them.
    ++m_binding;
    m_monitor = m_sourceGetter ? m_sourceGetter() : nullptr;
    if (m_monitor) {
        m_sourceConnection = connect(m_monitor, &ConnectivityMonitor::connectivityChanged, this,
                                     [this] { readConnectivity(); });
        // Asked after connecting, so that a change during the wait is not lost, and after
        // m_binding was raised, so that the answer carries the new number.
        readConnectivity();
    }

    // The app's lifecycle, where the application has one (a GUI application).
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QMetaObject *meta = app->metaObject();
        const int stateChanged = meta->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
        if (stateChanged >= 0)
            m_lifecycle = connect(app, meta->method(stateChanged), this,
                                  slotOf("onAppLifecycleChanged(Qt::ApplicationState)"));
    }
}

void NetworkChangeWatcher::detach()
{
    disconnect(m_providerConnection);
    disconnect(m_sourceConnection);
    disconnect(m_lifecycle);
    m_providerConnection = {};
    m_sourceConnection = {};
    m_lifecycle = {};
    m_provider = nullptr;
    m_monitor = nullptr;
    m_statusGetter = {};
}

QCoro::Task<> NetworkChangeWatcher::readConnectivity()
{
    const QPointer<NetworkChangeWatcher> self(this);
    const QPointer<ConnectivityMonitor> monitor = m_monitor;
    const quint64 binding = m_binding;
    if (!monitor)
        co_return;
    std::optional<QList<ConnectivityKind>> kinds;
    try {
        kinds = co_await monitor->checkConnectivity();
    } catch (...) {
        // The monitor could not tell; the next change asks again.
    }
    // `self` is tested first because the other tests read fields. The number tells two bindings to
    // the same monitor apart; comparing the monitor covers a detach() with no new binding.
    if (self && kinds && binding == m_binding && m_monitor == monitor)
        onConnectivityChanged(*kinds);
}

void NetworkChangeWatcher::onConnectivityChanged(const QList<ConnectivityKind> &kinds)
{
    const QList<ConnectivityKind> current = countedKinds(kinds);
    const std::optional<QList<ConnectivityKind>> previous = m_lastKinds;
    m_lastKinds = current;
    if (!previous || *previous == current)
        return;
    resetConnections(QStringLiteral("network-changed"));
}

void NetworkChangeWatcher::onTunnelChanged()
{
    if (!m_statusGetter)
        return;
    const QString status = m_statusGetter();
    const QString previous = m_lastStatus;
    if (status == previous)
        return;
    m_lastStatus = status;
    // Any change of the text uses up the exemption below: after STOPPED and then a transitional
    // text, a later STARTED does reset.
    const bool first = !m_sawStatusChange;
    m_sawStatusChange = true;
    // Connecting right after start-up is no change of the network.
    const TunnelStatus now = tunnelStatusFromText(status);
    if (first && tunnelStatusFromText(previous) == TunnelStatus::Stopped && now == TunnelStatus::Started)
        return;
    // Transitions and texts the client does not know change nothing yet.
    if (now != TunnelStatus::Started && !isTunnelStopLike(now))
        return;
    resetConnections(QStringLiteral("tunnel-") + status);
}

void NetworkChangeWatcher::onAppLifecycleChanged(Qt::ApplicationState state)
{
    // Inactive leaves the flag as it is: Hidden, Inactive, Active ends in a reset, while Active,
    // Inactive, Active does not.
    switch (state) {
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
        m_inBackground = true;
        break;
    case Qt::ApplicationActive:
        if (m_inBackground) {
            m_inBackground = false;
            resetConnections(QStringLiteral("app-resumed"));
        }
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

void NetworkChangeWatcher::resetConnections(const QString &reason)
{
    // With the last reset at 5000 ms, a trigger at 5999 is dropped and one at 6000 passes; a
    // reading of 4000 passes too.
    const std::chrono::milliseconds now = Clock::instance().monotonicNow();
    // A clock that went back (another clock installed) never blocks.
    if (m_lastReset && now >= *m_lastReset && now - *m_lastReset < kMinResetInterval)
        return;
    // Noted before the action runs, so a reset that throws, or one with no action set, still
    // starts a new interval.
    m_lastReset = now;
    ++m_resetCount;
    m_lastReason = reason;
    if (!m_resetAction)
        return;
    try {
        m_resetAction();
    } catch (...) {
        // A failed reset changes nothing for the caller.
    }
}

#include "moc_networkchangewatcher.cpp"
