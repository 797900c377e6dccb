#pragma once

#include <QString>
#include <QStringView>

// The tunnel's state as the Korrin core reports it on the status channel.
// The core speaks in texts ("STARTING", "STARTED", "STOPPING", "STOPPED",
// "INVALID"); any other text is Unknown: neither up nor down, nothing to
// start or stop.
enum class TunnelStatus { Starting, Started, Stopping, Stopped, Invalid, Unknown };

// The status a text names; Unknown for any text the core does not define
// (letter case counts).
TunnelStatus tunnelStatusFromText(QStringView text);
// The core's text of a status; empty for Unknown.
QString tunnelStatusText(TunnelStatus status);

// Starting or stopping.
inline bool isTunnelTransition(TunnelStatus status)
{
    return status == TunnelStatus::Starting || status == TunnelStatus::Stopping;
}

// Stopped or invalid: the tunnel is down and may be started.
inline bool isTunnelStopLike(TunnelStatus status)
{
    return status == TunnelStatus::Stopped || status == TunnelStatus::Invalid;
}
