#pragma once

#include <QCoro/QCoroTask>

// What the session state needs of the tunnel: whether it is up (starting or
// started), whether it has started, and a way to stop a running one. The
// application hands over an adapter over its tunnel provider.
class TunnelLink
{
public:
    virtual ~TunnelLink() = default;
    // Starting or started.
    virtual bool tunnelRunning() const = 0;
    // Started (a starting tunnel is not yet).
    virtual bool tunnelStarted() const = 0;
    // Toggles the tunnel without a page (stops a running one).
    virtual QCoro::Task<> toggleTunnel() = 0;
};
