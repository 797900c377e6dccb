/*
 * Works out which kinds of network are up, from Qt's network information backend and from the list
 * of network interfaces. A check and a new change listener both go through the same one-time
 * backend load. With a backend, its reachability decides first and the interfaces add what it
 * cannot tell; without one, the interfaces are the sole source. Changes come from the backend's
 * own signals, or else from a timer that compares each reading of the interface list with the one
 * before.
 */
#include "systemconnectivitymonitor.h"

#include "clienterror.h"
#include "clock.h"
#include "logcategories.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace {

// Compares prefixes with case respected, so "tun0", "wg-home" and "utun3" match while "eth0" does
// not.
bool isTunnelName(const QString &name)
{
    for (const char *prefix : {"tun", "tap", "wg", "utun", "ppp", "ipsec"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

ConnectivityKind kindOfInterface(const QNetworkInterface &iface)
{
    const QString name = iface.name();
    // Name and type are alternatives: "tun0" counts as vpn whatever type the system reports for
    // it. This has to come before the switch, which would file such an interface under its type.
    if (isTunnelName(name) || iface.type() == QNetworkInterface::Virtual || iface.type() == QNetworkInterface::Ppp)
        return ConnectivityKind::vpn;
    // The switch below has no cellular case, so only the name can mark an interface as mobile;
    // without this test "wwan0" would end as ethernet or other.
    if (name.startsWith(QLatin1String("wwan")) || name.startsWith(QLatin1String("rmnet")))
        return ConnectivityKind::mobile;
    switch (iface.type()) {
    case QNetworkInterface::Wifi:
        return ConnectivityKind::wifi;
    case QNetworkInterface::Ethernet:
        return ConnectivityKind::ethernet;
    default:
        return ConnectivityKind::other;
    }
}

ConnectivityKind kindOfMedium(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectivityKind::ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectivityKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectivityKind::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectivityKind::bluetooth;
    // Handled by name instead of a default label, so that a compiler can warn when a medium has no
    // case here.
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectivityKind::other;
}

} // namespace

SystemConnectivityMonitor::SystemConnectivityMonitor(QObject *parent)
    : ConnectivityMonitor(parent)
{
}

void SystemConnectivityMonitor::loadBackend()
{
    if (m_backendTried)
        return;
    // Set before the attempt, so a failed load is not repeated and the two signals below are
    // connected once only.
    m_backendTried = true;
    // Without NetworkManager on the system bus the default backend does not
    // load on Linux; a backend that knows reachability alone still helps.
    m_backend = QNetworkInformation::loadDefaultBackend()
                || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    // Clears the flag when there is no instance, because m_backend also decides in connectNotify()
    // whether polling is needed.
    if (!m_backend || !QNetworkInformation::instance()) {
        m_backend = false;
        qCInfo(lcConnectivity) << "no network information backend; reading the interface list";
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    qCInfo(lcConnectivity) << "network information backend" << info->backendName();
    // Both signals are passed on without comparing kinds, so one network change may notify
    // listeners more than once.
    connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivityMonitor::connectivityChanged);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivityMonitor::connectivityChanged);
}

QList<ConnectivityKind> SystemConnectivityMonitor::kindsFromInterfaces()
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    if (all.isEmpty())
        throw ClientError(ClientError::Kind::Socket, QStringLiteral("the system lists no network interface"));
    QList<ConnectivityKind> tunnels;
    QList<ConnectivityKind> others;
    for (const QNetworkInterface &iface : all) {
        const auto flags = iface.flags();
        // An interface counts only when it is up, running, not loopback and has an address; an
        // enabled port without a link is up but not running.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        const ConnectivityKind kind = kindOfInterface(iface);
        QList<ConnectivityKind> &into = kind == ConnectivityKind::vpn ? tunnels : others;
        // Each kind is listed once: eth0, wlan0, eth1 and tun0 give the tunnels [vpn] and the
        // others [ethernet, wifi], joined as [vpn, ethernet, wifi].
        if (!into.contains(kind))
            into << kind;
    }
    QList<ConnectivityKind> kinds = tunnels + others;
    if (kinds.isEmpty())
        kinds << ConnectivityKind::none;
    return kinds;
}

QList<ConnectivityKind> SystemConnectivityMonitor::currentKinds()
{
    loadBackend();
    QNetworkInformation *info = m_backend ? QNetworkInformation::instance() : nullptr;
    // An Unknown reachability is treated like a missing backend. The error for an empty interface
    // list is not caught on this path and reaches whoever awaits checkConnectivity().
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
        return kindsFromInterfaces();
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectivityKind::none};

    QList<ConnectivityKind> fromInterfaces;
    // The backend has already given an answer here, so a failed reading only means there is
    // nothing to add.
    try {
        fromInterfaces = kindsFromInterfaces();
    } catch (const ClientError &) {
    }
    // A [none] from the interfaces would contradict the backend and, being an entry, would keep
    // the fallback to other at the end from applying.
    fromInterfaces.removeAll(ConnectivityKind::none);
    QList<ConnectivityKind> kinds;
    if (fromInterfaces.contains(ConnectivityKind::vpn))
        kinds << ConnectivityKind::vpn;
    if (info->supports(QNetworkInformation::Feature::TransportMedium)
        && info->transportMedium() != QNetworkInformation::TransportMedium::Unknown) {
        // The medium replaces the interface kinds except vpn: with tun0, eth0 and wlan0 up and a
        // WiFi medium the result is [vpn, wifi].
        kinds << kindOfMedium(info->transportMedium());
    } else {
        for (ConnectivityKind kind : std::as_const(fromInterfaces)) {
            if (!kinds.contains(kind))
                kinds << kind;
        }
    }
    // The backend says the network is reachable: a medium it cannot name
    // still counts.
    if (kinds.isEmpty())
        kinds << ConnectivityKind::other;
    return kinds;
}

QCoro::Task<QList<ConnectivityKind>> SystemConnectivityMonitor::checkConnectivity()
{
    co_return currentKinds();
}

// Qt calls this for a connection to any signal, hence the filter. Change reporting is set up with
// the first listener, and the m_poll test keeps later ones from adding a second timer.
void SystemConnectivityMonitor::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&ConnectivityMonitor::connectivityChanged))
        return;
    loadBackend();
    if (m_backend || m_poll)
        return;
    // No backend reports changes: read the interface list now and then.
    m_poll = new Timer(this);
    m_poll->setInterval(kPollInterval);
    try {
        // Takes the starting point before the timer runs, so the first tick does not report an
        // unchanged network as a change.
        m_lastPolled = kindsFromInterfaces();
    } catch (const ClientError &) {
    }
    connect(m_poll, &Timer::timeout, this, [this] {
        QList<ConnectivityKind> now;
        try {
            now = kindsFromInterfaces();
        } catch (const ClientError &) {
        }
        // The comparison includes order, and a failed reading is an empty list, which differs from
        // [none]; losing the list and getting it back both count as changes.
        if (now != m_lastPolled) {
            m_lastPolled = now;
            emit connectivityChanged();
        }
    });
    m_poll->start();
}

#include "moc_systemconnectivitymonitor.cpp"
