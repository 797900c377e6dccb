/*
 * Builds results for probes that measured nothing: only the reason is set.
 */
#include "proberesult.h"

ProbeResult ProbeResult::tcpError()
{
    return ProbeResult{std::nullopt, std::nullopt, QStringLiteral("tcp_error")};
}

ProbeResult ProbeResult::aborted()
{
    return ProbeResult{std::nullopt, std::nullopt, QStringLiteral("aborted")};
}
