/*
 * Turns probe verdicts into a plan of the nodes a start should try first and last. planReorder
 * leaves out locked groups, collects the nodes under the entry group, ranks them with
 * sortCandidates and cuts the ok ones to the level's limit. A step with nothing to go on ends in a
 * refused plan whose code names the reason. No state is kept between calls.
 */
#include "reorderplan.h"

#include <algorithm>

namespace {

// Filler for nodes that are not ok; the comparison reads latency only at rank 0, so this value
// never decides an order.
constexpr qint64 kMissingLatency = 1073741824; // 2^30 ms

ReorderPlan refuse(const char *code, int level)
{
    ReorderPlan plan;
    plan.code = QString::fromLatin1(code);
    plan.level = level;
    return plan;
}

// ok 0, unprobed 1, failed 2
int stateRank(const ProbeVerdict *verdict)
{
    if (!verdict)
        return 1;
    return verdict->ok ? 0 : 2;
}

} // namespace

int promotedCountForLevel(int level)
{
    if (level <= 0)
        return 3;
    if (level == 1)
        return 6;
    return 0;
}

std::vector<const ProbeNode *> sortCandidates(const std::vector<const ProbeNode *> &nodes, const ProbeVerdicts &verdicts)
{
    struct Keyed
    {
        const ProbeNode *node;
        int rank;
        qint64 latency;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(nodes.size());
    for (const ProbeNode *n : nodes) {
        const auto it = verdicts.constFind(n->probeKey());
        const ProbeVerdict *v = it == verdicts.constEnd() ? nullptr : &*it;
        const int rank = stateRank(v);
        keyed.push_back({n, rank, rank == 0 ? qint64(v->latencyMs) : kMissingLatency});
    }
    // std::sort is not stable, so the index settles ties. For example, ok at 80 ms, failed, ok at
    // 40 ms and unprobed come out as 40 ms, 80 ms, unprobed, failed.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.rank == 0 && a.latency != b.latency)
            return a.latency < b.latency;
        return a.node->index < b.node->index;
    });
    std::vector<const ProbeNode *> out;
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        out.push_back(k.node);
    return out;
}

ReorderPlan planReorder(const QString &entryTag, const std::function<bool(const QString &)> &isLocked, int level,
                        const ProbeGraph &graph, const ProbeVerdicts &verdicts)
{
    if (!graph.isGroup(entryTag))
        return refuse("entry-not-a-group", level);

    QStringList locked;
    QSet<QString> lockedSet;
    if (isLocked) {
        for (const ProbeGroup &g : graph.groups()) {
            if (isLocked(g.tag)) {
                locked << g.tag;
                lockedSet.insert(g.tag);
            }
        }
    }
    // Checked before expanding, which would yield nothing for a locked entry and hide the reason
    // behind "no-candidates".
    if (lockedSet.contains(entryTag))
        return refuse("entry-locked", level);

    const auto candidates = expandEntry(graph, entryTag, [&lockedSet](const QString &tag) {
        return lockedSet.contains(tag);
    });
    if (candidates.empty())
        return refuse("no-candidates", level);

    const auto sorted = sortCandidates(candidates, verdicts);
    QStringList reachable;
    for (const ProbeNode *n : sorted) {
        const auto it = verdicts.constFind(n->probeKey());
        if (it == verdicts.constEnd() || !it->ok)
            break; // ok nodes sort first
        reachable << n->tag;
    }
    if (reachable.isEmpty())
        return refuse("nothing-reachable", level);

    ReorderPlan plan;
    plan.level = level;
    // With five reachable nodes, level 0 keeps the best three and level 1 all five; from level 2
    // on none are kept, and the plan can only move failed nodes last.
    plan.promoted = reachable.mid(0, promotedCountForLevel(level));
    // Walks the whole graph, not just the candidates, so failed nodes outside the entry group are
    // listed too.
    for (const ProbeNode &n : graph.nodes()) {
        const auto it = verdicts.constFind(n.probeKey());
        if (it != verdicts.constEnd() && !it->ok)
            plan.failedLast << n.tag;
    }
    if (plan.promoted.isEmpty() && plan.failedLast.isEmpty())
        return refuse("nothing-to-reorder", level);
    plan.ok = true;
    plan.code = QStringLiteral("ok");
    plan.lockedGroups = locked;
    return plan;
}

bool isCountryLocked(const QString &groupTag, const std::function<bool(const QString &)> &isCountryBlocked)
{
    if (groupTag.size() != 2 || !isCountryBlocked)
        return false;
    // Only ASCII letters pass, so "de" is asked about as "DE" while "u1" is never locked.
    for (const QChar c : groupTag) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return isCountryBlocked(groupTag.toUpper());
}
