#pragma once

#include "json.h"
#include "utctime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// A proxy node of the configuration that can be probed: where it listens and
// the TLS identity to test it with.
struct ProbeNode
{
    QString tag;
    QString server;
    int port = 0;
    // The server name for the TLS handshake; absent: TCP only.
    std::optional<QString> sni;
    // The ALPN protocols offered in the handshake (none when empty).
    QStringList alpn;
    // Position of the outbound in `outbounds`, counting every entry.
    int index = 0;

    // "server|port|sni": outbounds that share it share one probe result.
    QString probeKey() const { return key.isEmpty() ? makeProbeKey() : key; }
    QString makeProbeKey() const;
    // The probe key as the graph worked it out (empty on a node made by hand).
    QString key;
};

// A selector or urltest group and its member tags, in configuration order.
struct ProbeGroup
{
    QString tag;
    QString type;
    QStringList members;
};

// A light reading of a configuration's outbounds: the probe-able nodes and
// the groups. Immutable once built.
class ProbeGraph
{
public:
    const std::vector<ProbeNode> &nodes() const { return m_nodes; }
    // Groups in configuration order.
    const std::vector<ProbeGroup> &groups() const { return m_groups; }
    const ProbeNode *node(const QString &tag) const;
    const ProbeGroup *group(const QString &tag) const;
    bool isGroup(const QString &tag) const { return m_groupIndex.contains(tag); }

private:
    friend std::optional<ProbeGraph> buildProbeGraph(const Json &config);
    std::vector<ProbeNode> m_nodes;
    std::vector<ProbeGroup> m_groups;
    QHash<QString, int> m_nodeIndex;
    QHash<QString, int> m_groupIndex;
};

// Raised when an outbound's ALPN list holds something other than text: the
// one fault of the outbounds that is an error rather than "no graph".
class ProbeGraphError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The graph of a decoded configuration document; absent when its outbounds
// are malformed (not a list, an entry that is not an object, a missing,
// empty or repeated tag, a type that is not text, group members that are
// not all texts). Proxy entries without a usable server or port are skipped.
// Throws ProbeGraphError for an ALPN list with a non-text item.
std::optional<ProbeGraph> buildProbeGraph(const Json &config);

// The same, absent on any failure, the ALPN fault included.
std::optional<ProbeGraph> tryBuildProbeGraph(const Json &config);
// The same from the carried form (base64 of the JSON text); absent on any
// failure, the ALPN fault included.
std::optional<ProbeGraph> buildProbeGraphFromEncoded(const QString &configText);

// The nodes reachable from group `entryTag`, each once, in depth-first
// first-visit order; empty when the tag is no group. A group for which
// `skipGroup` answers true is not expanded (the entry group included).
std::vector<const ProbeNode *> expandEntry(const ProbeGraph &graph, const QString &entryTag,
                                           const std::function<bool(const QString &)> &skipGroup = {});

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

// A stored verdict, valid for planning while fresh and of the current
// network generation.
struct ProbeRecord
{
    ProbeVerdict verdict;
    UtcTime storedAt;
    quint64 generation = 0;
};

using ProbeVerdicts = QHash<QString, ProbeVerdict>;
