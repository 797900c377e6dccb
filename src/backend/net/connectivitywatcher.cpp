/*
 * Hands out the one connectivity monitor the process shares, either an installed one or the
 * system's, and names connection kinds for the log.
 */
#include "connectivitywatcher.h"

#include "systemconnectivitymonitor.h"

namespace {

ConnectivityMonitor *g_installedMonitor = nullptr;

} // namespace

ConnectivityMonitor &ConnectivityWatcher::instance()
{
    // Checked on each call, so installing or removing a monitor takes effect at the next one;
    // references handed out earlier still point to the former.
    if (g_installedMonitor)
        return *g_installedMonitor;
    // Never deleted, so references to it stay valid through process exit.
    static SystemConnectivityMonitor *system = new SystemConnectivityMonitor();
    return *system;
}

void ConnectivityWatcher::setInstance(ConnectivityMonitor *monitor)
{
    g_installedMonitor = monitor;
}

QString ConnectivityWatcher::label(ConnectivityKind kind)
{
    switch (kind) {
    case ConnectivityKind::bluetooth:
        return QStringLiteral("Bluetooth");
    case ConnectivityKind::wifi:
        return QStringLiteral("WiFi");
    case ConnectivityKind::ethernet:
        return QStringLiteral("Ethernet");
    case ConnectivityKind::mobile:
        return QStringLiteral("Mobile Data");
    case ConnectivityKind::vpn:
        return QStringLiteral("VPN");
    case ConnectivityKind::satellite:
        return QStringLiteral("Satellite");
    case ConnectivityKind::other:
        return QStringLiteral("Other");
    case ConnectivityKind::none:
        break;
    }
    return QString();
}

#include "moc_connectivitymonitor.cpp"
