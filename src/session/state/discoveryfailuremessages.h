#pragma once

#include "networkmanager.h"

#include <QString>

#include <optional>

// The six texts the sign-in page hands over, one per discovery failure
// reason in the reason's order; the last one also serves when no failure
// is recorded.
struct DiscoveryFailureMessages
{
    QString noNetwork;
    QString cloudflareBlocked;
    QString bitlyBlocked;
    QString githubBlocked;
    QString serverUnreachable;
    QString unknown;

    QString forReason(const std::optional<DiscoveryFailureReason> &reason) const;
};
