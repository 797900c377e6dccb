#pragma once

#include "discoverycontext.h"
#include "discoverytypes.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QObject;

// What a discovery run reads and sets on the manager it belongs to: the
// endpoint and the installation's override, the state the screens watch
// (discovering, unavailable, the last failure, the status) and the log. The
// manager implements it.
class DiscoveryHost : public DiscoveryContext
{
public:
    virtual void clearLog() = 0;

    virtual const std::optional<QString> &endpoint() const = 0;
    virtual void setEndpoint(const std::optional<QString> &endpoint) = 0;
    // Persists the seed, then makes `endpoint` current.
    virtual QCoro::Task<> saveEndpoint(const QString &seed, const QString &endpoint) = 0;
    // The installation's endpoint override, normalised, or none.
    virtual std::optional<QString> validateEndpointOverride() = 0;
    virtual bool hasEndpointOverride() const = 0;

    virtual bool isDiscovering() const = 0;
    virtual void setDiscovering(bool on) = 0;
    virtual void setUnavailable(bool on) = 0;
    virtual const std::optional<DiscoveryFailure> &lastFailure() const = 0;
    virtual void setLastFailure(const std::optional<DiscoveryFailure> &failure) = 0;
    virtual void publishStatus(NetworkStatus status) = 0;

    // The object the run's timers belong to and deliver their time-outs on.
    virtual QObject &timerOwner() = 0;

protected:
    ~DiscoveryHost() = default;
};
