#include "urltestreorder.h"

#include "configvalidator.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// A deep copy of the configuration in which every element of `outbounds`
// whose tag has a new member list gets that list as its `outbounds` (added
// last when it had none). `rewritten` receives those elements' positions.
// None when the configuration is no object with an `outbounds` list.
std::optional<Json> copyWithMembers(const Json &config, const std::unordered_map<std::string, Json> &newMembers,
                                    std::vector<size_t> *rewritten)
{
    if (!config.is_object())
        return std::nullopt;
    const Json *outbounds = JsonRead::find(config, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return std::nullopt;
    Json copy = Json::object();
    auto &members = copy.get_ref<Json::object_t &>();
    members.reserve(config.size());
    for (const auto &[key, value] : config.get_ref<const Json::object_t &>()) {
        if (&value != outbounds) {
            members.Json::object_t::Container::emplace_back(key, ConfigValidator::deepCopy(value));
            continue;
        }
        Json list = Json::array();
        auto &items = list.get_ref<Json::array_t &>();
        items.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            const Json &outbound = value[i];
            const Json *tag = outbound.is_object() ? JsonRead::find(outbound, "tag") : nullptr;
            const auto order = tag && tag->is_string() ? newMembers.find(tag->get_ref<const std::string &>())
                                                       : newMembers.end();
            if (order == newMembers.end()) {
                items.push_back(ConfigValidator::deepCopy(outbound));
                continue;
            }
            Json changed = Json::object();
            auto &fields = changed.get_ref<Json::object_t &>();
            fields.reserve(outbound.size() + 1);
            bool placed = false;
            for (const auto &[name, field] : outbound.get_ref<const Json::object_t &>()) {
                if (name == "outbounds") {
                    fields.Json::object_t::Container::emplace_back(name, order->second);
                    placed = true;
                } else {
                    fields.Json::object_t::Container::emplace_back(name, ConfigValidator::deepCopy(field));
                }
            }
            if (!placed)
                fields.Json::object_t::Container::emplace_back("outbounds", order->second);
            items.push_back(std::move(changed));
            rewritten->push_back(i);
        }
        members.Json::object_t::Container::emplace_back(key, std::move(list));
    }
    return copy;
}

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

    // New member lists by tag, ready to be put in the copy.
    std::unordered_map<std::string, Json> newMembers;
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
        Json order = Json::array();
        order.get_ref<Json::array_t &>().reserve(places.size());
        for (const Slot &s : places)
            order.push_back(group.members[s.position].toStdString());
        newMembers.insert_or_assign(group.tag.toStdString(), std::move(order));
    }

    if (newMembers.empty()) {
        result.outcome = UrlTestReorder::Outcome::Unchanged;
        return result;
    }

    // The copy, with the new member lists put in as it is made. What the
    // copy does not take from the input unchanged (the elements of
    // `outbounds` that got a new list) is proven to differ in urltest member
    // order alone; everything else is a deep copy of the input.
    std::vector<size_t> rewritten;
    std::optional<Json> made = copyWithMembers(config, newMembers, &rewritten);
    if (!made)
        return result;
    Json &copy = *made;
    const Json &before = *JsonRead::find(config, "outbounds");
    const Json &after = *JsonRead::find(copy, "outbounds");
    for (const size_t i : rewritten) {
        if (!ConfigValidator::outboundEquivalent(before[i], after[i]))
            return result;
    }
    // The input's own faults are looked up only when the copy has any.
    if (const QStringList faults = ConfigValidator::validateConfig(copy); !faults.isEmpty()) {
        const QStringList known = ConfigValidator::validateConfig(config);
        const QSet<QString> allowed(known.begin(), known.end());
        for (const QString &code : faults) {
            if (!allowed.contains(code))
                return result;
        }
    }
    result.outcome = UrlTestReorder::Outcome::Reordered;
    result.document = std::move(copy);
    return result;
}
