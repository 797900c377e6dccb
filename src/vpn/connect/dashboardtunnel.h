#pragma once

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

    virtual QString status() const = 0;
    virtual bool isBusy() const = 0;
    virtual bool canToggle() const = 0;
    virtual QString actionText() const = 0;
    virtual QString stateText() const = 0;
    virtual ServiceLog *logModel() const = 0;
    // Starts a stopped tunnel with `config`, stops a running one.
    virtual QCoro::Task<> toggle(QObject *context, QString config) = 0;
    virtual QCoro::Task<bool> applyRouteMode(bool global) = 0;
    virtual void clearLogs() = 0;
    virtual QString exportServiceLogs() const = 0;

signals:
    void changed();
};
