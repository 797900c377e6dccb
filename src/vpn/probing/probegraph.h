#pragma once

#include "json.h"
#include "probegroup.h"
#include "probenode.h"
#include "proberecord.h"
#include "proberesult.h"
#include "probeverdict.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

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
