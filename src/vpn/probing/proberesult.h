#pragma once

#include <QString>

#include <optional>

// The outcome of one node probe.
struct ProbeResult
{
    // Milliseconds from just before the connection was started (name
    // resolution included) until it was established.
    std::optional<int> latencyMs;
    // Absent when no handshake was attempted (or the probe was aborted).
    std::optional<bool> tlsOk;
    // Absent on success; else "tcp_error", "tcp_timeout", "tls_error",
    // "tls_timeout" or "aborted".
    std::optional<QString> reason;

    static ProbeResult tcpError();
    static ProbeResult aborted();
    bool isAborted() const { return reason == QStringLiteral("aborted"); }
    bool operator==(const ProbeResult &) const = default;
};
