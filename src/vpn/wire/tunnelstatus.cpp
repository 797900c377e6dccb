/*
 * Translates between the core's status texts and TunnelStatus, with both directions using the same
 * constants so that they cannot drift apart.
 */
#include "tunnelstatus.h"

namespace {

constexpr const char *kStarting = "STARTING";
constexpr const char *kStarted = "STARTED";
constexpr const char *kStopping = "STOPPING";
constexpr const char *kStopped = "STOPPED";
constexpr const char *kInvalid = "INVALID";

} // namespace

TunnelStatus tunnelStatusFromText(QStringView text)
{
    // The whole text must match: "STARTED " with a trailing space is Unknown.
    if (text == QLatin1StringView(kStarted))
        return TunnelStatus::Started;
    if (text == QLatin1StringView(kStopped))
        return TunnelStatus::Stopped;
    if (text == QLatin1StringView(kStarting))
        return TunnelStatus::Starting;
    if (text == QLatin1StringView(kStopping))
        return TunnelStatus::Stopping;
    if (text == QLatin1StringView(kInvalid))
        return TunnelStatus::Invalid;
    return TunnelStatus::Unknown;
}

QString tunnelStatusText(TunnelStatus status)
{
    switch (status) {
    case TunnelStatus::Starting:
        return QString::fromLatin1(kStarting);
    case TunnelStatus::Started:
        return QString::fromLatin1(kStarted);
    case TunnelStatus::Stopping:
        return QString::fromLatin1(kStopping);
    case TunnelStatus::Stopped:
        return QString::fromLatin1(kStopped);
    case TunnelStatus::Invalid:
        return QString::fromLatin1(kInvalid);
    case TunnelStatus::Unknown:
        // Shares the empty return with values outside the enum. tunnelStatusFromText() maps that
        // empty text back to Unknown, so the round trip holds for each status.
        break;
    }
    return QString();
}
