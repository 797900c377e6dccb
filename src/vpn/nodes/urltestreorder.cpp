#include "urltestreorder.h"

#include "configvalidator.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Reorder ranks: none is above every real rank.
constexpr int kNoRank = 1073741824; // 2^30

// The best promotion rank reachable through a tag, with one memo for the
// whole reorder and a fresh path for each member classified.
class RankWalk
{
public:
    RankWalk(const ProbeGraph &graph, const QHash<QString, int> &ranks, const QSet<QString> &locked)
        : m_graph(graph), m_ranks(ranks), m_locked(locked)
    {
    }

    int best(const QString &start)
    {
        int value = kNoRank;
        if (resolved(start, &value))
            return value;
        struct Frame
        {
            const ProbeGroup *group;
            qsizetype next;
            int best;
        };
        m_path.clear();
        m_path.insert(start);
        std::vector<Frame> stack{{m_graph.group(start), 0, kNoRank}};
        for (;;) {
            Frame &f = stack.back();
            if (f.next < f.group->members.size()) {
                const QString &m = f.group->members.at(f.next++);
                int mv = kNoRank;
                if (resolved(m, &mv)) {
                    f.best = std::min(f.best, mv);
                } else {
                    m_path.insert(m);
                    stack.push_back({m_graph.group(m), 0, kNoRank});
                }
                continue;
            }
            const int done = f.best;
            m_path.remove(f.group->tag);
            m_memo.insert(f.group->tag, done);
            stack.pop_back();
            if (stack.empty())
                return done;
            stack.back().best = std::min(stack.back().best, done);
        }
    }

private:
    // True with the value when the tag needs no walk of its own.
    bool resolved(const QString &tag, int *value) const
    {
        if (m_graph.node(tag)) {
            *value = m_ranks.value(tag, kNoRank);
            return true;
        }
        if (!m_graph.isGroup(tag) || m_locked.contains(tag)) {
            *value = kNoRank;
            return true;
        }
        if (const auto it = m_memo.constFind(tag); it != m_memo.constEnd()) {
            *value = *it;
            return true;
        }
        if (m_path.contains(tag)) {
            *value = kNoRank;
            return true;
        }
        return false;
    }

    const ProbeGraph &m_graph;
    const QHash<QString, int> &m_ranks;
    const QSet<QString> &m_locked;
    QHash<QString, int> m_memo;
    QSet<QString> m_path;
};

} // namespace

UrlTestReorder reorderUrlTestMembers(const Json &config, const ReorderPlan &plan, const ProbeGraph *givenGraph)
{
    UrlTestReorder result;
    if (!plan.ok)
        return result;
    std::optional<ProbeGraph> built;
    if (!givenGraph) {
        built = buildProbeGraph(config);
        if (!built)
            return result;
    }
    const ProbeGraph *graph = givenGraph ? givenGraph : &*built;

    QHash<QString, int> ranks;
    for (qsizetype i = 0; i < plan.promoted.size(); ++i) {
        if (graph->node(plan.promoted[i]) && !ranks.contains(plan.promoted[i]))
            ranks.insert(plan.promoted[i], static_cast<int>(i));
    }
    const bool groupRanking = plan.level < 2 && !ranks.isEmpty();
    const QSet<QString> failedLast(plan.failedLast.begin(), plan.failedLast.end());
    const QSet<QString> locked(plan.lockedGroups.begin(), plan.lockedGroups.end());
    RankWalk walk(*graph, ranks, locked);

    QHash<QString, QStringList> newMembers;
    for (const ProbeGroup &group : graph->groups()) {
        if (group.type != QStringLiteral("urltest"))
            continue;
        struct Slot
        {
            int cls;
            int rank;
            qsizetype position;
        };
        std::vector<Slot> places;
        places.reserve(static_cast<size_t>(group.members.size()));
        for (qsizetype j = 0; j < group.members.size(); ++j) {
            const QString &m = group.members[j];
            Slot s{1, 0, j};
            if (graph->node(m)) {
                if (const auto r = ranks.constFind(m); r != ranks.constEnd())
                    s = {0, *r, j};
                else if (failedLast.contains(m))
                    s = {2, 0, j};
            } else if (groupRanking && graph->isGroup(m)) {
                const int best = walk.best(m);
                if (best != kNoRank)
                    s = {0, best, j};
            }
            places.push_back(s);
        }
        std::sort(places.begin(), places.end(), [](const Slot &a, const Slot &b) {
            if (a.cls != b.cls)
                return a.cls < b.cls;
            if (a.rank != b.rank)
                return a.rank < b.rank;
            return a.position < b.position;
        });
        bool moved = false;
        for (size_t j = 0; j < places.size(); ++j)
            moved = moved || places[j].position != static_cast<qsizetype>(j);
        if (!moved)
            continue;
        QStringList order;
        order.reserve(group.members.size());
        for (const Slot &s : places)
            order << group.members[s.position];
        newMembers.insert(group.tag, order);
    }

    if (newMembers.isEmpty()) {
        result.outcome = UrlTestReorder::Outcome::Unchanged;
        return result;
    }

    Json copy = ConfigValidator::deepCopy(config);
    for (Json &outbound : copy["outbounds"]) {
        const Json *tag = JsonRead::find(outbound, "tag");
        if (!tag || !tag->is_string())
            continue;
        const auto it = newMembers.constFind(QString::fromStdString(tag->get_ref<const std::string &>()));
        if (it == newMembers.constEnd())
            continue;
        Json members = Json::array();
        for (const QString &m : *it)
            members.push_back(m.toStdString());
        outbound["outbounds"] = std::move(members);
    }

    if (!ConfigValidator::configMapsEquivalent(config, copy) || !ConfigValidator::outboundsEquivalent(config, copy))
        return result;
    const QStringList before = ConfigValidator::validateConfig(config);
    const QSet<QString> allowed(before.begin(), before.end());
    for (const QString &code : ConfigValidator::validateConfig(copy)) {
        if (!allowed.contains(code))
            return result;
    }
    result.outcome = UrlTestReorder::Outcome::Reordered;
    result.document = std::move(copy);
    return result;
}
