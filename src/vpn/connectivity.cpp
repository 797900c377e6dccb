/*
 * Tells which kinds of network the machine is on and signals when that changes.
 * ConnectivityWatcher::instance() hands out one source for the process: the one backed by
 * QNetworkInformation if a backend can report the transport medium, else one that polls the
 * interface list. Both answer current() with a list of kinds and emit changed() with a new list.
 * The first maps a single medium, while the second classifies each usable interface by name and
 * type, so it can report several kinds at once. A source set through setInstance() takes
 * precedence over both.
 */
#include "connectivity.h"

#include "clock.h"

#include <QNetworkInformation>
#include <QPointer>

#include <algorithm>

namespace {

QPointer<ConnectivitySource> g_installed;
// Kept apart from the pointer, which turns null when the installed source is destroyed: instance()
// then returns null and doesn't fall back to the system source.
bool g_useInstalled = false;

bool startsWithAny(const QString &name, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool containsAny(const QString &name, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (name.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The order of the tests matters, since names are tried before link types. An interface "wwan0" of
// type Ethernet is Mobile, and "tun0" is Vpn whatever its type.
ConnectionKind kindOfInterface(const InterfacePollingSource::Interface &interface)
{
    const QString &name = interface.name;
    // Tunnels of this or another VPN program; by name, because their link
    // type says little (tun devices and WireGuard report none at all).
    if (startsWithAny(name, {"tun", "tap", "wg", "utun", "ipsec", "ppp", "tailscale", "zt", "nordlynx", "proton"})
        || containsAny(name, {"wintun", "wireguard", "tap-windows", "openvpn", "vpn"}))
        return ConnectionKind::Vpn;
    if (startsWithAny(name, {"wwan", "rmnet", "ccmni"}) || interface.type == QNetworkInterface::Phonet
        || interface.type == QNetworkInterface::Ieee80216)
        return ConnectionKind::Mobile;
    if (startsWithAny(name, {"bnep", "bt-pan"}) || containsAny(name, {"bluetooth"}))
        return ConnectionKind::Bluetooth;
    switch (interface.type) {
    case QNetworkInterface::Wifi:
        return ConnectionKind::Wifi;
    case QNetworkInterface::Ethernet:
        // Bridges and links of containers and virtual machines are no
        // network of their own.
        if (startsWithAny(name, {"docker", "veth", "br-", "virbr", "vmnet", "vboxnet", "lxc", "cni", "podman"}))
            return ConnectionKind::Other;
        return ConnectionKind::Ethernet;
    case QNetworkInterface::Ppp:
        return ConnectionKind::Vpn;
    default:
        return ConnectionKind::Other;
    }
}

// Unknown ends up as Other, not None, so a connected machine with an unrecognised medium still
// counts as having a network.
ConnectionKind kindOfMedium(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectionKind::Ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKind::Mobile;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKind::Wifi;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKind::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectionKind::Other;
}

} // namespace

QString connectionKindName(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::Wifi:
        return QStringLiteral("wifi");
    case ConnectionKind::Ethernet:
        return QStringLiteral("ethernet");
    case ConnectionKind::Mobile:
        return QStringLiteral("mobile");
    case ConnectionKind::Vpn:
        return QStringLiteral("vpn");
    case ConnectionKind::Satellite:
        return QStringLiteral("satellite");
    case ConnectionKind::Bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectionKind::Other:
        return QStringLiteral("other");
    case ConnectionKind::None:
        break;
    }
    return QStringLiteral("none");
}

// Needs a loaded backend, because instance() is used here without a null check; tryCreate() makes
// sure of that first.
NetworkInformationSource::NetworkInformationSource(QObject *parent)
    : ConnectivitySource(parent)
{
    QNetworkInformation *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationSource::report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationSource::report);
}

std::unique_ptr<NetworkInformationSource> NetworkInformationSource::tryCreate(QObject *parent)
{
    using Feature = QNetworkInformation::Feature;
    auto knowsMedium = [] {
        const QNetworkInformation *info = QNetworkInformation::instance();
        return info && info->supports(Feature::TransportMedium);
    };
    // The default backend first; on Linux it is only NetworkManager's, and
    // without NetworkManager the backend that does load (glib) knows no
    // transport medium.
    if (!knowsMedium() && !QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    // Tried only if the default backend gave no instance at all. A backend that loaded but lacks
    // the medium is kept, and the function then returns null.
    if (!knowsMedium() && !QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(Feature::TransportMedium | Feature::Reachability);
    if (!knowsMedium())
        return nullptr;
    return std::unique_ptr<NetworkInformationSource>(new NetworkInformationSource(parent));
}

std::optional<QList<ConnectionKind>> NetworkInformationSource::current()
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return std::nullopt;
    // Only Disconnected means no network. Other reachability values, Unknown included, go on to
    // report the medium.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return QList<ConnectionKind>{ConnectionKind::None};
    return QList<ConnectionKind>{kindOfMedium(info->transportMedium())};
}

// Serves both signals and doesn't compare with the previous list, so the same kinds may be emitted
// twice in a row.
void NetworkInformationSource::report()
{
    if (const auto kinds = current())
        emit changed(*kinds);
}

InterfacePollingSource::InterfacePollingSource(Reader reader, QObject *parent)
    : ConnectivitySource(parent)
    , m_reader(reader ? std::move(reader) : Reader(&InterfacePollingSource::systemInterfaces))
    , m_timer(new Timer(this))
{
    // The baseline is read before the timer starts, so the first poll emits only if something has
    // changed since construction.
    m_last = classify(m_reader());
    connect(m_timer, &Timer::timeout, this, &InterfacePollingSource::poll);
    m_timer->start(kPollInterval);
}

// Reads afresh but leaves m_last alone, so a change seen here first is still signalled by the next
// poll.
std::optional<QList<ConnectionKind>> InterfacePollingSource::current()
{
    return classify(m_reader());
}

void InterfacePollingSource::poll()
{
    const QList<ConnectionKind> kinds = classify(m_reader());
    if (kinds == m_last)
        return;
    m_last = kinds;
    emit changed(kinds);
}

// Gives a sorted list without duplicates that is never empty. With usable "eth0", "eth1" and
// "docker0", all of type Ethernet, the result holds Ethernet once and Other once; with no usable
// interface it is just None.
QList<ConnectionKind> InterfacePollingSource::classify(const QList<Interface> &interfaces)
{
    QList<ConnectionKind> kinds;
    for (const Interface &interface : interfaces) {
        if (!interface.usable || interface.type == QNetworkInterface::Loopback)
            continue;
        const ConnectionKind kind = kindOfInterface(interface);
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    if (kinds.isEmpty())
        return {ConnectionKind::None};
    // poll() compares lists element by element, so without a fixed order a mere reshuffle of the
    // interfaces would look like a change.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

QList<InterfacePollingSource::Interface> InterfacePollingSource::systemInterfaces()
{
    QList<Interface> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : all) {
        const auto flags = nic.flags();
        Interface interface;
        // kindOfInterface() matches on this text. On Windows the readable name is the adapter's
        // label, while name() is a system identifier that the name rules wouldn't recognise.
        interface.name = nic.humanReadableName().isEmpty() ? nic.name() : nic.humanReadableName();
        interface.type = nic.type();
        // An interface that is up but has no address, such as one still waiting for DHCP, doesn't
        // count yet.
        interface.usable = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
                           && !flags.testFlag(QNetworkInterface::IsLoopBack) && !nic.addressEntries().isEmpty();
        result.append(interface);
    }
    return result;
}

ConnectivitySource *ConnectivityWatcher::instance()
{
    if (g_useInstalled)
        return g_installed;
    // Chosen once, on the first call made with no source installed, and kept for the rest of the
    // process. It has no parent and is never deleted here, so callers don't own it.
    static ConnectivitySource *system = [] () -> ConnectivitySource * {
        if (auto source = NetworkInformationSource::tryCreate())
            return source.release();
        return new InterfacePollingSource;
    }();
    return system;
}

// Null brings back the system source. The caller keeps ownership of `source`, and listeners
// connected to the former source aren't moved over.
void ConnectivityWatcher::setInstance(ConnectivitySource *source)
{
    g_installed = source;
    g_useInstalled = source != nullptr;
}
