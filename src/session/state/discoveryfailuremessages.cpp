/*
 * Maps a discovery failure reason to its sign-in page text through a plain switch, with a missing
 * reason and the unknown one sharing the fallback.
 */
#include "discoveryfailuremessages.h"

QString DiscoveryFailureMessages::forReason(const std::optional<DiscoveryFailureReason> &reason) const
{
    if (!reason)
        return unknown;
    switch (*reason) {
    case DiscoveryFailureReason::noNetwork:
        return noNetwork;
    case DiscoveryFailureReason::cloudflareBlocked:
        return cloudflareBlocked;
    case DiscoveryFailureReason::bitlyBlocked:
        return bitlyBlocked;
    case DiscoveryFailureReason::githubBlocked:
        return githubBlocked;
    case DiscoveryFailureReason::serverUnreachable:
        return serverUnreachable;
    case DiscoveryFailureReason::unknown:
        break;
    }
    // A value outside the listed cases also ends here.
    return unknown;
}
