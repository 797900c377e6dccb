/*
 * Checks a decoded configuration for broken references, compares two configurations, and reorders
 * the members of urltest groups. Validation collects every tag first and checks references
 * afterwards, adding a text code for each finding instead of stopping at the first. The reorder
 * turns a plan into ranks, sorts each urltest group's members, and writes the result into a copy.
 * That copy is returned only when the comparisons find no difference beyond member order and
 * validation gives no code that the input did not already give. Trees and group graphs are walked
 * with explicit stacks, so nesting does not use up the call stack.
 */
#include "configvalidator.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Reorder ranks: none is above every real rank.
constexpr int kNoRank = 1073741824; // 2^30
// Deeper documents are refused before they are copied. Decoded documents
// are far shallower; this only guards callers that build one in memory.
constexpr int kMaxCopyDepth = 256;

// Gives null for a missing key and also for a value that is no object, so callers can test once. A
// key holding JSON null still gives a pointer, to that null value. The pointer leads into the
// object and lasts only while the object is left unchanged.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The value must be a string: get_ref throws on any other type, so callers test is_string() first.
QString textOf(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

bool isGroupType(const Json &outbound)
{
    const Json *type = member(outbound, "type");
    return type && type->is_string()
           && (type->get_ref<const std::string &>() == "selector" || type->get_ref<const std::string &>() == "urltest");
}

bool isUrlTest(const Json &outbound)
{
    const Json *type = member(outbound, "type");
    return type && type->is_string() && type->get_ref<const std::string &>() == "urltest";
}

[[noreturn]] void typeError(const QString &what)
{
    throw ClientError(ClientError::Kind::Type, what);
}

// A group's members; a missing or non-array `outbounds` is no members.
QStringList memberList(const Json &group)
{
    QStringList out;
    const Json *members = member(group, "outbounds");
    if (!members || !members->is_array())
        return out;
    out.reserve(static_cast<qsizetype>(members->size()));
    for (const Json &m : *members) {
        // A member that is no text ends the call with an exception. Validation and outbound
        // comparison therefore throw on such a group instead of reporting it as a code or a
        // difference.
        if (!m.is_string())
            typeError(QStringLiteral("type '%1' is not a subtype of type 'String' (group member)").arg(JsonRead::typeName(m)));
        out << textOf(m);
    }
    return out;
}

// A non-empty text; anything else is no reference.
std::optional<QString> referenceOf(const Json *value)
{
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty())
        return std::nullopt;
    return textOf(*value);
}

// The findings of one validation run, in the order they were made. The check methods look tags up
// in known, so it has to be complete before the first of them runs; a tag added later would
// already have been reported as dangling.
struct Validation
{
    QStringList codes;
    QSet<QString> known;

    // An absent, non-text or empty value is no reference and passes. With "proxy" unknown,
    // route.final set to "proxy" gives "dangling:route.final->proxy".
    void checkDangling(const QString &path, const Json *value)
    {
        if (const auto ref = referenceOf(value); ref && !known.contains(*ref))
            codes << QStringLiteral("dangling:") + path + QStringLiteral("->") + *ref;
    }

    // Rules at any depth report under the outermost array's path, depth
    // first: a rule's own rules come before the next rule.
    void checkRuleRefs(const Json *rules, const QString &path)
    {
        if (!rules || !rules->is_array())
            return;
        const QString outboundPath = path + QStringLiteral(".outbound");
        struct Frame
        {
            const Json *array;
            size_t next;
        };
        // One frame for each rules array still being read. For rules [A, C], where A holds a
        // nested [B], the outbounds are checked in the order A, B, C, and all three are reported
        // under the same path.
        std::vector<Frame> stack{{rules, 0}};
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next >= f.array->size()) {
                stack.pop_back();
                continue;
            }
            // The index moves on before a nested array is pushed, so that when this frame comes
            // back to the top it continues with the following rule and does not enter the same one
            // again.
            const Json &rule = (*f.array)[f.next++];
            if (!rule.is_object())
                continue;
            checkDangling(outboundPath, member(rule, "outbound"));
            const Json *nested = member(rule, "rules");
            if (nested && nested->is_array())
                stack.push_back({nested, 0}); // invalidates f; the loop reads it afresh
        }
    }

    void checkDetourRefs(const Json *array, const QString &path)
    {
        if (!array || !array->is_array())
            return;
        const QString detourPath = path + QStringLiteral(".detour");
        const QString downloadPath = path + QStringLiteral(".download_detour");
        for (const Json &item : *array) {
            if (!item.is_object())
                continue;
            checkDangling(detourPath, member(item, "detour"));
            checkDangling(downloadPath, member(item, "download_detour"));
        }
    }
};

// Compares two values that are neither object nor array by how they would be written, not by
// numeric value alone. The integer 1 and the float 1.0 differ, while a signed 5 and an unsigned 5
// are the same.
bool sameScalar(const Json &x, const Json &y)
{
    using T = Json::value_t;
    const auto integral = [](const Json &v) { return v.is_number_integer(); };
    if (integral(x) || integral(y)) {
        if (!integral(x) || !integral(y))
            return false;
        // The signs are compared before the values, because a negative number read as unsigned
        // wraps round: -1 would become 18446744073709551615 and match that unsigned number.
        const bool xs = x.type() == T::number_integer && x.get<qint64>() < 0;
        const bool ys = y.type() == T::number_integer && y.get<qint64>() < 0;
        if (xs != ys)
            return false;
        return xs ? x.get<qint64>() == y.get<qint64>() : x.get<quint64>() == y.get<quint64>();
    }
    if (x.type() != y.type())
        return false;
    switch (x.type()) {
    case T::null:
        return true;
    case T::boolean:
        return x.get<bool>() == y.get<bool>();
    case T::string:
        return x.get_ref<const std::string &>() == y.get_ref<const std::string &>();
    case T::number_float: {
        const double a = x.get<double>();
        const double b = y.get<double>();
        // JSON has no text for NaN or infinity, so the written forms are compared. Two NaN values
        // count as the same here although NaN == NaN is false, and NaN against 1.5 still differs.
        if (!std::isfinite(a) || !std::isfinite(b))
            return x.dump() == y.dump(); // written as null
        // 0.0 == -0.0 is true, but they are written differently, so the sign bit has to agree as
        // well.
        return a == b && std::signbit(a) == std::signbit(b);
    }
    case T::binary:
        return x == y;
    default:
        return false;
    }
}

} // namespace

namespace ConfigValidator {

// Returns the findings in a fixed order; an empty list means there were none. The same code can
// occur more than once. Without an outbounds array the one code for that is returned at once,
// since there are no tags to check the rest against. A group member that is no text makes the call
// throw.
QStringList validateConfig(const Json &config)
{
    const Json *outbounds = member(config, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return {QStringLiteral("outbounds-missing")};

    Validation v;
    QStringList recordOrder;
    QHash<QString, QStringList> records;
    std::vector<std::pair<const Json *, QString>> wellFormed;
    wellFormed.reserve(outbounds->size());

    // First pass: known tags, duplicates, group records.
    for (const Json &outbound : *outbounds) {
        const Json *tagValue = member(outbound, "tag");
        if (!outbound.is_object() || !tagValue || !tagValue->is_string()) {
            v.codes << QStringLiteral("outbound-malformed");
            continue;
        }
        const QString tag = textOf(*tagValue);
        // The pointer leads into config, which stays unchanged for the whole call, so the second
        // pass can use it without copying outbounds.
        wellFormed.emplace_back(&outbound, tag);
        // Each repeat is reported, not each tag: three outbounds tagged "a" give two codes.
        if (v.known.contains(tag))
            v.codes << QStringLiteral("duplicate-tag:") + tag;
        else
            v.known.insert(tag);
        // When a group tag is repeated, the later member list replaces the earlier one, while the
        // tag keeps its first place in recordOrder. That list fixes the order in which cycles are
        // looked for, because a QHash has no order to rely on.
        if (isGroupType(outbound)) {
            if (!records.contains(tag))
                recordOrder << tag;
            records.insert(tag, memberList(outbound));
        }
    }

    // Endpoint tags are known too.
    if (const Json *endpoints = member(config, "endpoints"); endpoints && endpoints->is_array()) {
        // Endpoint tags only widen what may be referred to. An endpoint sharing a tag with an
        // outbound adds no duplicate code.
        for (const Json &endpoint : *endpoints) {
            if (const Json *tag = member(endpoint, "tag"); tag && tag->is_string())
                v.known.insert(textOf(*tag));
        }
    }

    // Second pass: groups and detours, now that every tag is known.
    for (const auto &[outbound, tag] : wellFormed) {
        // The record is found by tag, so outbounds that share a group's tag are all checked
        // against the member list stored last for it.
        const auto record = records.constFind(tag);
        if (record != records.constEnd()) {
            const QStringList &members = *record;
            if (members.isEmpty())
                v.codes << QStringLiteral("empty-group:") + tag;
            // A set drops repeats, so a smaller set means a repeated member: ["a", "b", "a"] has 3
            // entries but a set of 2. One code is given per group, however many members repeat.
            if (QSet<QString>(members.begin(), members.end()).size() < members.size())
                v.codes << QStringLiteral("duplicate-member:") + tag;
            for (const QString &m : members) {
                if (!v.known.contains(m))
                    v.codes << QStringLiteral("missing-member:") + tag + QStringLiteral("->") + m;
            }
            // The default has to be among the group's own members. A tag that exists elsewhere in
            // the configuration but not in this group is still reported.
            if (const auto def = referenceOf(member(*outbound, "default")); def && !members.contains(*def))
                v.codes << QStringLiteral("default-not-a-member:") + tag + QStringLiteral("->") + *def;
        }
        if (const auto detour = referenceOf(member(*outbound, "detour")); detour && !v.known.contains(*detour))
            v.codes << QStringLiteral("missing-detour:") + tag + QStringLiteral("->") + *detour;
    }

    // Membership cycles: a walk that comes back to a group whose walk is
    // still in progress, once per path that reaches it so.
    enum State { Unvisited, InProgress, Done };
    QHash<QString, State> state;
    struct Frame
    {
        const QStringList *members;
        QString tag;
        qsizetype next;
    };
    for (const QString &root : std::as_const(recordOrder)) {
        if (state.value(root, Unvisited) != Unvisited)
            continue;
        state.insert(root, InProgress);
        // The frames point at the lists stored in records, so no entry may be added or removed
        // there while the walk runs.
        std::vector<Frame> stack{{&records.find(root).value(), root, 0}};
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next >= f.members->size()) {
                state.insert(f.tag, Done);
                stack.pop_back();
                continue;
            }
            // m refers to the stored list and not to the frame, so it stays valid when push_back
            // below moves the frames in memory.
            const QString &m = f.members->at(f.next++);
            const auto rec = records.find(m);
            // Nodes, endpoints and unknown tags have no record. They lead nowhere, so they cannot
            // close a cycle.
            if (rec == records.end())
                continue;
            const State s = state.value(m, Unvisited);
            if (s == Done)
                continue;
            // With a: [b] and b: [a], the walk enters a, then b, and meets a while it is still
            // open, which gives "cycle:a". The code names the group entered first, so it depends
            // on member order: with x: [b, c], b: [c] and c: [b], starting at x reports b, and
            // listing c first in x reports c.
            if (s == InProgress) {
                v.codes << QStringLiteral("cycle:") + m;
                continue;
            }
            state.insert(m, InProgress);
            stack.push_back({&rec.value(), m, 0});
        }
    }

    // References outside the outbounds, in a fixed order.
    if (const Json *route = member(config, "route"); route && route->is_object()) {
        v.checkDangling(QStringLiteral("route.final"), member(*route, "final"));
        v.checkRuleRefs(member(*route, "rules"), QStringLiteral("route.rules"));
        v.checkDetourRefs(member(*route, "rule_set"), QStringLiteral("route.rule_set"));
    }
    if (const Json *dns = member(config, "dns"); dns && dns->is_object()) {
        v.checkDetourRefs(member(*dns, "servers"), QStringLiteral("dns.servers"));
        v.checkRuleRefs(member(*dns, "rules"), QStringLiteral("dns.rules"));
    }
    // Outbounds are left out of these checks because their detours were reported in the second
    // pass under the missing-detour code.
    v.checkDetourRefs(member(config, "endpoints"), QStringLiteral("endpoints"));
    v.checkDetourRefs(member(config, "inbounds"), QStringLiteral("inbounds"));
    v.checkDetourRefs(member(config, "services"), QStringLiteral("services"));
    if (const Json *ntp = member(config, "ntp"); ntp && ntp->is_object())
        v.checkDangling(QStringLiteral("ntp.detour"), member(*ntp, "detour"));
    return v.codes;
}

// Objects are the same only when their keys match pairwise in iteration order, and arrays only
// when their elements match by position. The stack visits values out of document order, which does
// no harm because a single mismatch settles the answer.
bool sameCompactText(const Json &a, const Json &b)
{
    std::vector<std::pair<const Json *, const Json *>> stack{{&a, &b}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x->is_object()) {
            if (!y->is_object() || x->size() != y->size())
                return false;
            // The second iterator needs no end test of its own, since both objects were found to
            // have the same size.
            auto yi = y->items().begin();
            for (const auto &xi : x->items()) {
                if (xi.key() != yi.key())
                    return false;
                stack.emplace_back(&xi.value(), &yi.value());
                ++yi;
            }
        } else if (x->is_array()) {
            if (!y->is_array() || x->size() != y->size())
                return false;
            for (size_t i = 0; i < x->size(); ++i)
                stack.emplace_back(&(*x)[i], &(*y)[i]);
        } else if (y->is_structured() || !sameScalar(*x, *y)) {
            return false;
        }
    }
    return true;
}

// Outbounds are paired by position. Within a pair the keys may come in any order, and for a
// urltest group so may the members; everything else has to match exactly. Both documents need an
// outbounds array and object entries, otherwise the call throws instead of returning false.
bool outboundsEquivalent(const Json &a, const Json &b)
{
    const Json *xs = member(a, "outbounds");
    const Json *ys = member(b, "outbounds");
    if (!xs || !ys || !xs->is_array() || !ys->is_array())
        typeError(QStringLiteral("outbounds is not a list"));
    if (xs->size() != ys->size())
        return false;
    for (size_t i = 0; i < xs->size(); ++i) {
        const Json &x = JsonRead::requireObject((*xs)[i], QStringLiteral("outbound"));
        const Json &y = JsonRead::requireObject((*ys)[i], QStringLiteral("outbound"));
        const Json *xTag = member(x, "tag");
        const Json *yTag = member(y, "tag");
        // If either tag is missing, the pointers are equal only when both are null, so two
        // untagged outbounds still match.
        if (!xTag || !yTag ? (xTag != yTag) : !sameCompactText(*xTag, *yTag))
            return false;
        // With equal sizes, finding every key of x in y is enough to show that y has no extra key.
        if (x.size() != y.size())
            return false;
        const bool urltest = isUrlTest(x);
        for (const auto &item : x.items()) {
            const auto other = y.find(item.key());
            if (other == y.end())
                return false;
            if (urltest && item.key() == "outbounds") {
                const QStringList left = memberList(x);
                const QStringList right = memberList(y);
                if (!item.value().is_array() || !other->is_array())
                    typeError(QStringLiteral("urltest members are not a list"));
                if (left.size() != right.size())
                    return false;
                QStringList l = left;
                QStringList r = right;
                // Sorting ignores order but keeps count of repeats: ["b", "a", "a"] matches ["a",
                // "b", "a"] but not ["a", "b", "b"], which comparing sets would let through.
                std::sort(l.begin(), l.end());
                std::sort(r.begin(), r.end());
                if (l != r)
                    return false;
            } else if (!sameCompactText(item.value(), *other)) {
                return false;
            }
        }
    }
    return true;
}

// Compares everything except the contents of outbounds, for which only presence is checked. It has
// to be combined with outboundsEquivalent to cover a whole configuration.
bool configMapsEquivalent(const Json &a, const Json &b)
{
    if (!a.is_object() || !b.is_object() || a.size() != b.size())
        return false;
    for (const auto &item : a.items()) {
        const auto other = b.find(item.key());
        if (other == b.end())
            return false;
        if (item.key() == "outbounds")
            continue;
        if (!sameCompactText(item.value(), *other))
            return false;
    }
    return true;
}

// A plain value has depth 0, an empty object 1, and {"a": [1]} 2. The walk ends as soon as the
// limit is passed, so a result above the limit says only that the document is too deep, not how
// deep it is.
int nestingDepth(const Json &value, int limit)
{
    int deepest = 0;
    std::vector<std::pair<const Json *, int>> stack{{&value, 0}};
    while (!stack.empty()) {
        const auto [v, depth] = stack.back();
        stack.pop_back();
        if (!v->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit)
            return deepest;
        if (v->is_object()) {
            for (const auto &item : v->items())
                stack.emplace_back(&item.value(), depth + 1);
        } else {
            for (const Json &item : *v)
                stack.emplace_back(&item, depth + 1);
        }
    }
    return deepest;
}

} // namespace ConfigValidator

namespace {

// The best promotion rank reachable through a tag, with one memo for the
// whole reorder and a fresh path for each member classified.
class RankWalk
{
public:
    // Keeps references only, so the graph, the ranks and the locked set must outlive the walk and
    // stay unchanged, or remembered results would no longer fit them.
    RankWalk(const ProbeGraph &graph, const QHash<QString, int> &ranks, const QSet<QString> &locked)
        : m_graph(graph), m_ranks(ranks), m_locked(locked)
    {
    }

    // The lowest rank is the best one. Take g1: [n1, g2] and g2: [n2], with ranks n1 = 3 and n2 =
    // 1: g1 first notes 3, g2 is pushed and finishes with 1, and g1 ends with min(3, 1) = 1.
    // kNoRank is above every rank, so it never wins over a real one.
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
            // Copied out because pop_back below destroys the frame that f refers to, and the
            // parent still needs the value.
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
        // A locked group counts as having no rank, so promoted nodes inside it do not lift the
        // groups that contain it.
        if (!m_graph.isGroup(tag) || m_locked.contains(tag)) {
            *value = kNoRank;
            return true;
        }
        if (const auto it = m_memo.constFind(tag); it != m_memo.constEnd()) {
            *value = *it;
            return true;
        }
        // The tag is a group whose walk is still open, so the membership forms a loop. Counting it
        // as unranked adds nothing to the minimum and keeps the walk finite.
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

// Each early return hands back the result as constructed, without a document. Unchanged is
// reported only after every urltest group was sorted and none of them moved.
UrlTestReorder reorderUrlTestMembers(const Json &config, const ReorderPlan &plan)
{
    UrlTestReorder result;
    if (!plan.ok)
        return result;
    // Measured before anything is copied, since copying a nested document recurses while
    // nestingDepth does not.
    if (ConfigValidator::nestingDepth(config, kMaxCopyDepth) > kMaxCopyDepth)
        return result;
    const std::optional<ProbeGraph> graph = buildProbeGraph(config);
    if (!graph)
        return result;

    QHash<QString, int> ranks;
    for (qsizetype i = 0; i < plan.promoted.size(); ++i) {
        // A node's rank is its index in the promoted list, and its first occurrence counts.
        // Entries that are no node get no rank but still use up an index: for [x, a, b, a] with x
        // unknown, a gets 1 and b gets 2.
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
        // The sort key of one member: class 0 is promoted, 1 is left in the middle, 2 goes last.
        // The position is the member's index before sorting.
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
                // Promotion is tested first, so a node named in both lists moves to the front.
                if (const auto r = ranks.constFind(m); r != ranks.constEnd())
                    s = {0, *r, j};
                else if (failedLast.contains(m))
                    s = {2, 0, j};
            } else if (groupRanking && graph->isGroup(m)) {
                // A nested group takes the best rank found inside it. Without one it stays in the
                // middle class, even if failedLast names it, because that list is applied to nodes
                // only.
                const int best = walk.best(m);
                if (best != kNoRank)
                    s = {0, best, j};
            }
            places.push_back(s);
        }
        // The old position breaks every tie, so no two places compare equal and members of the
        // same standing keep their order although std::sort is not stable. For [a, b, c, d] with c
        // promoted and a failed, the result is c, b, d, a.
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

    Json copy = config;
    for (Json &outbound : copy["outbounds"]) {
        const Json *tag = member(outbound, "tag");
        if (!tag || !tag->is_string())
            continue;
        const auto it = newMembers.constFind(textOf(*tag));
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
    // Codes that the input already gives do not stand in the way. A single new one discards the
    // copy.
    const QSet<QString> allowed(before.begin(), before.end());
    for (const QString &code : ConfigValidator::validateConfig(copy)) {
        if (!allowed.contains(code))
            return result;
    }
    result.outcome = UrlTestReorder::Outcome::Reordered;
    result.document = std::move(copy);
    return result;
}
