#pragma once

#include "json.h"
#include "tunnelstatus.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class ServiceLog;

// What the dashboard needs of the tunnel. KorrinTunnel is the adapter over
// KorrinProvider.
class DashboardTunnel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The core's status text, as the orb shows it.
    virtual QString status() const = 0;
    TunnelStatus tunnelStatus() const { return tunnelStatusFromText(status()); }
    virtual bool isBusy() const = 0;
    virtual bool canToggle() const = 0;
    virtual QString actionText() const = 0;
    virtual QString stateText() const = 0;
    virtual ServiceLog *logModel() const = 0;
    // The core answers on its socket.
    virtual bool serviceReachable() const { return true; }
    // The connection to the core broke and has not come back yet.
    virtual bool serviceLost() const { return false; }
    // Starts a stopped tunnel with the configuration document `config`,
    // stops a running one (the document is not used then).
    virtual QCoro::Task<> toggle(QObject *context, Json config) = 0;
    virtual QCoro::Task<bool> applyRouteMode(bool global) = 0;
    virtual void clearLogs() = 0;
    virtual QString exportServiceLogs() const = 0;

signals:
    void changed();
};
