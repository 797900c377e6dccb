/*
 * Queries the connection kinds on construction and again at each change signal, turns them into
 * names and passes a changed list to the callback. The signal is only a wake-up; the list comes
 * from a fresh query.
 */
#include "connectivityrelay.h"

#include "connectivitywatcher.h"

#include <QPointer>

namespace {

QString kindName(ConnectivityKind kind)
{
    switch (kind) {
    case ConnectivityKind::none:
        return QStringLiteral("none");
    case ConnectivityKind::bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectivityKind::wifi:
        return QStringLiteral("wifi");
    case ConnectivityKind::ethernet:
        return QStringLiteral("ethernet");
    case ConnectivityKind::mobile:
        return QStringLiteral("mobile");
    case ConnectivityKind::vpn:
        return QStringLiteral("vpn");
    case ConnectivityKind::satellite:
        return QStringLiteral("satellite");
    case ConnectivityKind::other:
        return QStringLiteral("other");
    }
    // Reached by a value outside the enumerators, so a name is still returned.
    return QStringLiteral("other");
}

} // namespace

ConnectivityRelay::ConnectivityRelay(std::function<void(const QStringList &)> deliver) : m_deliver(std::move(deliver))
{
    connect(&ConnectivityWatcher::instance(), &ConnectivityMonitor::connectivityChanged, this, [this] { check(); });
    check();
}

QCoro::Task<std::optional<QStringList>> ConnectivityRelay::currentKinds()
{
    QList<ConnectivityKind> kinds;
    try {
        kinds = co_await ConnectivityWatcher::instance().checkConnectivity();
    } catch (...) {
        co_return std::nullopt;
    }
    QStringList names;
    for (const ConnectivityKind k : kinds)
        names << kindName(k);
    co_return names;
}

QCoro::Task<> ConnectivityRelay::check()
{
    QPointer<ConnectivityRelay> self(this);
    const std::optional<QStringList> kinds = co_await currentKinds();
    // The relay may be destroyed during the query, and a failed query must not replace the last
    // list.
    if (!self || !kinds || kinds == m_last)
        co_return;
    // Stored before the callback, so a check begun inside it compares with the new list.
    m_last = kinds;
    m_deliver(*kinds);
}
