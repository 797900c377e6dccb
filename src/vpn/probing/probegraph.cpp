/*
 * Turns the outbounds of a JSON configuration into a graph of probed nodes and groups, held in
 * vectors with maps from tag to position, and walks it from a group to the nodes it reaches.
 * Building is one pass in which groups keep their member tags as text and nodes get their address,
 * port and TLS settings. A malformed entry refuses the whole document, while an outbound that
 * merely cannot be probed is left out. Member tags are not looked up until expandEntry follows
 * them, so a group may name an entry defined later or nowhere.
 */
#include "probegraph.h"

#include "configtext.h"

#include <QSet>

#include <string_view>

namespace {

bool isProbedType(const std::string &type)
{
    static const char *const types[] = {"anytls", "trojan", "vless", "vmess", "shadowsocks", "shadowtls", "http", "socks"};
    for (const char *t : types) {
        if (type == t)
            return true;
    }
    return false;
}

bool isGroupTypeName(const std::string &type)
{
    return type == "selector" || type == "urltest";
}

// The value must be a JSON string, as get_ref throws for other types; callers test is_string()
// first.
QString graphText(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// The text "true", the number 1 and an absent member all count as false.
bool isExactlyTrue(const Json *value)
{
    return value && value->is_boolean() && value->get<bool>();
}

// An IPv6 literal (it holds a colon) or an IPv4 one (digits and dots only).
bool isAddressLiteral(const QString &server)
{
    if (server.contains(u':'))
        return true;
    // Looks at the characters alone, not at ranges or the number of parts, so "999.1" passes as a
    // literal.
    for (const QChar c : server) {
        if (c != u'.' && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return !server.isEmpty();
}

// What the TLS member of an outbound says about probing it, read in one
// pass over its members.
struct TlsReading
{
    bool enabled = false;
    bool insecure = false;
    bool pinned = false; // a certificate, key pin, reality or ech is given
    // This and `alpn` point into the configuration, which must outlive the reading.
    const Json *serverName = nullptr;
    const Json *alpn = nullptr;
};

TlsReading readTls(const Json *tls)
{
    TlsReading r;
    if (!tls || !tls->is_object())
        return r;
    // The pinning keys count by their presence; their values are not read.
    for (const auto &item : tls->get_ref<const Json::object_t &>()) {
        const std::string &key = item.first;
        if (key == "enabled")
            r.enabled = isExactlyTrue(&item.second);
        else if (key == "insecure")
            r.insecure = isExactlyTrue(&item.second);
        else if (key == "server_name")
            r.serverName = &item.second;
        else if (key == "alpn")
            r.alpn = &item.second;
        else if (key == "certificate" || key == "certificate_path" || key == "certificate_public_key_sha256"
                 || key == "reality" || key == "ech")
            r.pinned = true;
    }
    return r;
}

// Decides whether a node gets a handshake at all, since without a name it is probed by TCP alone.
// Insecure and pinned outbounds are left out because their servers may show certificates that an
// ordinary check refuses, and a working node would then look broken. An explicit name wins even
// when the server is an address literal; otherwise the server's own host name is used.
std::optional<QString> sniOf(const TlsReading &tls, const QString &server)
{
    if (!tls.enabled || tls.insecure || tls.pinned)
        return std::nullopt;
    if (tls.serverName && tls.serverName->is_string() && !tls.serverName->get_ref<const std::string &>().empty())
        return graphText(*tls.serverName);
    if (isAddressLiteral(server))
        return std::nullopt;
    return server;
}

// Accepts a list or a single text, which becomes a list of one. A list item that is not text
// throws, and this holds with TLS disabled too, as `enabled` is not consulted here.
QStringList alpnOf(const TlsReading &tls)
{
    const Json *alpn = tls.alpn;
    if (!alpn)
        return {};
    if (alpn->is_array()) {
        QStringList out;
        out.reserve(static_cast<qsizetype>(alpn->size()));
        for (const Json &item : *alpn) {
            if (!item.is_string())
                throw ProbeGraphError("an ALPN protocol is not text");
            out << graphText(item);
        }
        return out;
    }
    if (alpn->is_string() && !alpn->get_ref<const std::string &>().empty())
        return {graphText(*alpn)};
    return {};
}

} // namespace

const ProbeNode *ProbeGraph::node(const QString &tag) const
{
    const auto it = m_nodeIndex.constFind(tag);
    // The pointer leads into the graph's own vector and is valid only as long as that vector is
    // alive and unchanged.
    return it == m_nodeIndex.constEnd() ? nullptr : &m_nodes[static_cast<size_t>(*it)];
}

const ProbeGroup *ProbeGraph::group(const QString &tag) const
{
    const auto it = m_groupIndex.constFind(tag);
    return it == m_groupIndex.constEnd() ? nullptr : &m_groups[static_cast<size_t>(*it)];
}

std::optional<ProbeGraph> buildProbeGraph(const Json &config)
{
    if (!config.is_object())
        return std::nullopt;
    const Json *outbounds = JsonRead::find(config, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return std::nullopt;

    ProbeGraph graph;
    // Holds views of the tag bytes in the document instead of copies, which works because `config`
    // is not changed during the loop.
    QSet<QByteArrayView> seen;
    seen.reserve(static_cast<qsizetype>(outbounds->size()));
    graph.m_nodes.reserve(outbounds->size());
    graph.m_nodeIndex.reserve(static_cast<qsizetype>(outbounds->size()));
    int index = 0;
    for (const Json &entry : *outbounds) {
        // Counts every outbound, skipped ones included, so a node's `index` is its place in the
        // document. In a list of a group, an unprobed type and a vless node, the vless node has
        // index 2 but position 0 in m_nodes.
        const int i = index++;
        if (!entry.is_object())
            return std::nullopt;
        const Json *tagValue = JsonRead::find(entry, "tag");
        const Json *typeValue = JsonRead::find(entry, "type");
        if (!tagValue || !tagValue->is_string() || tagValue->get_ref<const std::string &>().empty()
            || !typeValue || !typeValue->is_string())
            return std::nullopt;
        const std::string &tagText = tagValue->get_ref<const std::string &>();
        const QByteArrayView tagView(tagText.data(), static_cast<qsizetype>(tagText.size()));
        // Tags must be unique across all outbounds, including those that yield neither a node nor
        // a group.
        if (seen.contains(tagView))
            return std::nullopt;
        seen.insert(tagView);

        const std::string &type = typeValue->get_ref<const std::string &>();
        if (isGroupTypeName(type)) {
            const Json *members = JsonRead::find(entry, "outbounds");
            if (!members || !members->is_array())
                return std::nullopt;
            const QString tag = graphText(*tagValue);
            ProbeGroup group{tag, QString::fromStdString(type), {}};
            group.members.reserve(static_cast<qsizetype>(members->size()));
            for (const Json &m : *members) {
                if (!m.is_string())
                    return std::nullopt;
                group.members << graphText(m);
            }
            graph.m_groupIndex.insert(tag, static_cast<int>(graph.m_groups.size()));
            graph.m_groups.push_back(std::move(group));
            continue;
        }
        if (!isProbedType(type))
            continue;
        const Json *server = JsonRead::find(entry, "server");
        const Json *port = JsonRead::find(entry, "server_port");
        if (!server || !server->is_string() || server->get_ref<const std::string &>().empty())
            continue;
        // A port must be a whole JSON number (443.0 does not count) that a
        // connection can use.
        if (!port || !port->is_number_integer())
            continue;
        // The range is checked in 64 bits before the value is narrowed to int; 4294967739 could
        // otherwise come out as 443.
        const bool inRange = port->is_number_unsigned()
                                 ? (port->get<quint64>() >= 1 && port->get<quint64>() <= 65535)
                                 : (port->get<qint64>() >= 1 && port->get<qint64>() <= 65535);
        if (!inRange)
            continue;
        const QString tag = graphText(*tagValue);
        ProbeNode node;
        node.tag = tag;
        node.server = graphText(*server);
        node.port = port->get<int>();
        const TlsReading tls = readTls(JsonRead::find(entry, "tls"));
        node.sni = sniOf(tls, node.server);
        node.alpn = alpnOf(tls);
        node.index = i;
        // The key is made from the node itself, so its fields must be filled in first.
        node.key = node.makeProbeKey();
        // The size before push_back is the position the node is about to take, so the index entry
        // has to come first.
        graph.m_nodeIndex.insert(tag, static_cast<int>(graph.m_nodes.size()));
        graph.m_nodes.push_back(std::move(node));
    }
    return graph;
}

std::optional<ProbeGraph> tryBuildProbeGraph(const Json &config)
{
    // A bad ALPN list ends up as the same absent result as other malformed input; exceptions of
    // other types pass through.
    try {
        return buildProbeGraph(config);
    } catch (const ProbeGraphError &) {
        return std::nullopt;
    }
}

std::optional<ProbeGraph> buildProbeGraphFromEncoded(const QString &configText)
{
    const std::optional<Json> document = ConfigText::decode(configText);
    if (!document)
        return std::nullopt;
    return tryBuildProbeGraph(*document);
}

// Lists the nodes reachable from a group, each once, in the order first met. A tag that is not a
// group gives an empty list. With G = a, H, b and H = c, a, G, the result is a, c, b: the second
// `a` and the way back to G are stopped by the seen flags, so cycles end. The returned pointers
// belong to `graph`.
std::vector<const ProbeNode *> expandEntry(const ProbeGraph &graph, const QString &entryTag,
                                           const std::function<bool(const QString &)> &skipGroup)
{
    std::vector<const ProbeNode *> result;
    if (!graph.isGroup(entryTag))
        return result;
    const ProbeNode *firstNode = graph.nodes().data();
    const ProbeGroup *firstGroup = graph.groups().data();
    std::vector<char> seenNodes(graph.nodes().size(), 0);
    std::vector<char> seenGroups(graph.groups().size(), 0);
    // Depth first with an explicit stack: members are pushed in reverse so
    // that they are visited in order, each one fully before the next.
    std::vector<const QString *> stack{&entryTag};
    while (!stack.empty()) {
        // Refers to a string held by the graph or the caller, so it stays valid after the pop.
        const QString &tag = *stack.back();
        stack.pop_back();
        if (const ProbeGroup *group = graph.group(tag)) {
            // The distance from the first element is the group's index, which holds because
            // group() returns pointers into this same vector.
            char &seen = seenGroups[static_cast<size_t>(group - firstGroup)];
            if (seen)
                continue;
            // Marked before `skipGroup` is asked, so it is asked at most once per group. Nodes of
            // a skipped group can still be reached through another group.
            seen = 1;
            if (skipGroup && skipGroup(tag))
                continue;
            for (auto it = group->members.crbegin(); it != group->members.crend(); ++it)
                stack.push_back(&*it);
        } else if (const ProbeNode *node = graph.node(tag)) {
            char &seen = seenNodes[static_cast<size_t>(node - firstNode)];
            if (seen)
                continue;
            seen = 1;
            result.push_back(node);
        }
    }
    return result;
}
