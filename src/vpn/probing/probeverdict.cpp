/*
 * Reduces a probe result to a verdict, ruling out aborts first.
 */
#include "probeverdict.h"

std::optional<ProbeVerdict> ProbeVerdict::fromResult(const ProbeResult &result)
{
    if (result.isAborted())
        return std::nullopt;
    // An absent tlsOk is unequal to false, so TCP-only passes.
    if (result.latencyMs && result.tlsOk != false)
        return ProbeVerdict{true, *result.latencyMs};
    return failed();
}
