#pragma once

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

// The kinds of connection the system reports. `none` means no connection.
enum class ConnectivityKind { none, bluetooth, wifi, ethernet, mobile, vpn, satellite, other };

// A source of the system's connectivity: which kinds of connection are up.
// Discovery asks it before reading any public source; the dashboard's check
// before connecting, the network change watcher and node selection share the
// same instance.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The kinds of connection that are up, most significant first; [none]
    // when there is no connection. Throws when the system cannot tell.
    virtual QCoro::Task<QList<ConnectivityKind>> checkConnectivity() = 0;

signals:
    // Something about the connections changed (a medium, reachability, an
    // interface going up or down).
    void connectivityChanged();
};
