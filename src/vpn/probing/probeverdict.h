#pragma once

#include "proberesult.h"

#include <QHash>
#include <QString>

#include <optional>

// What node selection keeps of a probe result.
struct ProbeVerdict
{
    bool ok = false;
    int latencyMs = 0; // meaningful only when ok

    static ProbeVerdict failed() { return {}; }
    // A result with a latency whose handshake did not fail is ok; an aborted
    // result gives no verdict.
    static std::optional<ProbeVerdict> fromResult(const ProbeResult &result);
    bool operator==(const ProbeVerdict &) const = default;
};

using ProbeVerdicts = QHash<QString, ProbeVerdict>;
