/*
 * Finds structural faults in a configuration's outbounds and in the tags that refer to them, and
 * compares or copies documents. Validation gathers the tags and group records, checks the
 * outbounds against them, walks group membership for cycles and ends with the references held
 * elsewhere in the document; the set of known tags has to be complete before references are
 * checked. Tags are views into the document's own strings, so the document must stay alive and
 * unchanged while a check runs. The comparisons share one walk that is strict about member order,
 * with looser rules for outbounds laid over it.
 */
#include "configvalidator.h"

#include "clienterror.h"


#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The match is exact; a missing or non-text type gives false, not an error.
bool isGroupOutbound(const Json &outbound)
{
    const Json *type = JsonRead::find(outbound, "type");
    return type && type->is_string()
           && (type->get_ref<const std::string &>() == "selector" || type->get_ref<const std::string &>() == "urltest");
}

bool isUrlTest(const Json &outbound)
{
    const Json *type = JsonRead::find(outbound, "type");
    return type && type->is_string() && type->get_ref<const std::string &>() == "urltest";
}

[[noreturn]] void validatorTypeError(const QString &what)
{
    throw ClientError(ClientError::Kind::Type, what);
}



// Tags are viewed in place in the document; nothing is copied to compare
// or look them up.
using TagView = QByteArrayView;

QString tagString(TagView t)
{
    return QString::fromUtf8(t);
}

// The view borrows the string's bytes and is good only while the JSON value stays in place. An
// empty string still gives a view, so an outbound with an empty tag counts as well formed;
// referenceTag is stricter.
std::optional<TagView> tagText(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const std::string &text = value->get_ref<const std::string &>();
    return TagView(text.data(), static_cast<qsizetype>(text.size()));
}

// A non-empty text; anything else is no reference.
std::optional<TagView> referenceTag(const Json *value)
{
    const auto t = tagText(value);
    if (!t || t->empty())
        return std::nullopt;
    return t;
}

// A group's members as views into the document.
std::vector<TagView> memberTags(const Json &group)
{
    std::vector<TagView> out;
    const Json *members = JsonRead::find(group, "outbounds");
    // A group without a member array yields an empty list, which validateConfig reports as
    // empty-group; only a non-text member inside an array throws.
    if (!members || !members->is_array())
        return out;
    out.reserve(members->size());
    for (const Json &m : *members) {
        if (!m.is_string())
            validatorTypeError(QStringLiteral("type '%1' is not a subtype of type 'String' (group member)").arg(JsonRead::typeName(m)));
        const std::string &text = m.get_ref<const std::string &>();
        out.emplace_back(text.data(), static_cast<qsizetype>(text.size()));
    }
    return out;
}

struct Validation
{
    QStringList codes;
    // Holds outbound and endpoint tags. It must be filled before references are checked, or a
    // reference to a tag defined further down would be reported.
    QSet<TagView> known;

    // A missing, non-text or empty value is no reference and gives no code. With the path
    // route.final and an unknown tag hk, the code is dangling:route.final->hk.
    void checkDangling(const QString &path, const Json *value)
    {
        if (const auto ref = referenceTag(value); ref && !known.contains(*ref))
            codes << QStringLiteral("dangling:") + path + QStringLiteral("->") + tagString(*ref);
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
        // A frame keeps an array and the index of its next rule, so the walk can resume after a
        // nested list. For the rules A (holding B) and C, the order is A, B, C.
        std::vector<Frame> stack{{rules, 0}};
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next >= f.array->size()) {
                stack.pop_back();
                continue;
            }
            // The index has to move on before a nested frame is pushed; otherwise the walk would
            // come back to the same rule and enter its nested list again without end.
            const Json &rule = (*f.array)[f.next++];
            if (!rule.is_object())
                continue;
            checkDangling(outboundPath, JsonRead::find(rule, "outbound"));
            const Json *nested = JsonRead::find(rule, "rules");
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
            checkDangling(detourPath, JsonRead::find(item, "detour"));
            checkDangling(downloadPath, JsonRead::find(item, "download_detour"));
        }
    }
};

// Expects two values that are not containers. Integers compare by value whether stored signed or
// unsigned, but an integer never equals a float: 1 matches 1 in either storage, not 1.0.
bool sameScalar(const Json &x, const Json &y)
{
    using T = Json::value_t;
    const auto integral = [](const Json &v) { return v.is_number_integer(); };
    if (integral(x) || integral(y)) {
        if (!integral(x) || !integral(y))
            return false;
        // The sign is settled first because a negative number read as quint64 turns into a large
        // one: -1 would equal 18446744073709551615.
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
        // NaN is unequal to itself, so the plain comparison below would tell apart two values with
        // the same written form.
        if (!std::isfinite(a) || !std::isfinite(b))
            return x.dump() == y.dump(); // written as null
        // 0.0 == -0.0 is true in floating point although the two are written differently, hence
        // the sign bit.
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

// Collects codes instead of stopping at the first fault. Without an outbounds array there is
// nothing to check references against, so that code is then the sole result.
QStringList validateConfig(const Json &config)
{
    const Json *outbounds = JsonRead::find(config, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return {QStringLiteral("outbounds-missing")};

    Validation v;
    v.known.reserve(static_cast<qsizetype>(outbounds->size()));
    // QHash iterates in no fixed order; this list gives the cycle walk its roots in document
    // order.
    std::vector<TagView> recordOrder;
    QHash<TagView, std::vector<TagView>> records;
    std::vector<std::pair<const Json *, TagView>> wellFormed;
    wellFormed.reserve(outbounds->size());

    // First pass: known tags, duplicates, group records.
    for (const Json &outbound : *outbounds) {
        // An element that is no object or has no text tag gets one code and drops out: it never
        // enters wellFormed, so its members and detour are not checked.
        const auto tag = outbound.is_object() ? tagText(JsonRead::find(outbound, "tag")) : std::nullopt;
        if (!tag) {
            v.codes << QStringLiteral("outbound-malformed");
            continue;
        }
        // Outbounds with a repeated tag are kept too, so the second pass still checks the detour
        // of each.
        wellFormed.emplace_back(&outbound, *tag);
        if (v.known.contains(*tag))
            v.codes << QStringLiteral("duplicate-tag:") + tagString(*tag);
        else
            v.known.insert(*tag);
        if (isGroupOutbound(outbound)) {
            // A later group with the same tag replaces the record but keeps
            // the tag's first place.
            if (!records.contains(*tag))
                recordOrder.push_back(*tag);
            // memberTags throws on a non-text member, which ends the whole validation without a
            // list of codes.
            records.insert(*tag, memberTags(outbound));
        }
    }

    // Endpoint tags are known too.
    if (const Json *endpoints = JsonRead::find(config, "endpoints"); endpoints && endpoints->is_array()) {
        for (const Json &endpoint : *endpoints) {
            // A plain set insert: an endpoint that repeats an outbound's tag raises no
            // duplicate-tag code.
            if (const auto tag = tagText(JsonRead::find(endpoint, "tag")))
                v.known.insert(*tag);
        }
    }

    // Second pass: groups and detours, now that every tag is known.
    for (const auto &[outbound, tag] : wellFormed) {
        const auto record = records.constFind(tag);
        if (record != records.constEnd()) {
            const std::vector<TagView> &members = *record;
            const QString name = tagString(tag);
            if (members.empty())
                v.codes << QStringLiteral("empty-group:") + name;
            // Gives one code per check however many repeats there are: the members a, b, a make a
            // set of 2 against a list of 3.
            if (QSet<TagView>(members.begin(), members.end()).size() < qsizetype(members.size()))
                v.codes << QStringLiteral("duplicate-member:") + name;
            for (const TagView m : members) {
                if (!v.known.contains(m))
                    v.codes << QStringLiteral("missing-member:") + name + QStringLiteral("->") + tagString(m);
            }
            // An absent or empty default passes. One that is given must be among the group's own
            // members; being a known tag is not enough.
            if (const auto def = referenceTag(JsonRead::find(*outbound, "default"));
                def && std::find(members.begin(), members.end(), *def) == members.end())
                v.codes << QStringLiteral("default-not-a-member:") + name + QStringLiteral("->") + tagString(*def);
        }
        // Applies to groups and plain outbounds alike, and a detour may name an endpoint.
        if (const auto detour = referenceTag(JsonRead::find(*outbound, "detour")); detour && !v.known.contains(*detour))
            v.codes << QStringLiteral("missing-detour:") + tagString(tag) + QStringLiteral("->") + tagString(*detour);
    }

    // Membership cycles: a walk that comes back to a group whose walk is
    // still in progress, once per path that reaches it so.
    enum State { InProgress, Done };
    // A tag absent from this map has not been reached yet. Done lets a group shared by several
    // parents be passed over without a second walk or a false cycle.
    QHash<TagView, State> state;
    struct Frame
    {
        TagView tag;
        const std::vector<TagView> *members;
        size_t next;
    };
    std::vector<Frame> stack;
    for (const TagView root : recordOrder) {
        // The walk from an earlier root already covered this group.
        if (state.contains(root))
            continue;
        state.insert(root, InProgress);
        // Frames point at vectors stored inside records, so nothing may be inserted there while
        // the walk runs; a rehash could move them.
        stack.push_back({root, &*records.constFind(root), 0});
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next >= f.members->size()) {
                // The state is set before the pop because f refers to the frame being removed.
                state[f.tag] = Done;
                stack.pop_back();
                continue;
            }
            const TagView m = (*f.members)[f.next++];
            const auto rec = records.constFind(m);
            // A member without a group record has no members to follow, so it cannot close a
            // cycle.
            if (rec == records.constEnd())
                continue;
            const auto s = state.constFind(m);
            if (s != state.constEnd()) {
                // With A holding B and B holding A, the walk from A enters B, meets A still in
                // progress and reports cycle:A. Both are Done afterwards, so B as a root adds no
                // second code.
                if (*s == InProgress)
                    v.codes << QStringLiteral("cycle:") + tagString(m);
                continue;
            }
            state.insert(m, InProgress);
            stack.push_back({m, &*rec, 0});
        }
    }

    // References outside the outbounds, in a fixed order.
    if (const Json *route = JsonRead::find(config, "route"); route && route->is_object()) {
        v.checkDangling(QStringLiteral("route.final"), JsonRead::find(*route, "final"));
        v.checkRuleRefs(JsonRead::find(*route, "rules"), QStringLiteral("route.rules"));
        v.checkDetourRefs(JsonRead::find(*route, "rule_set"), QStringLiteral("route.rule_set"));
    }
    if (const Json *dns = JsonRead::find(config, "dns"); dns && dns->is_object()) {
        v.checkDetourRefs(JsonRead::find(*dns, "servers"), QStringLiteral("dns.servers"));
        v.checkRuleRefs(JsonRead::find(*dns, "rules"), QStringLiteral("dns.rules"));
    }
    // The second pass covers the detours of outbounds only; those of endpoints are checked here.
    v.checkDetourRefs(JsonRead::find(config, "endpoints"), QStringLiteral("endpoints"));
    v.checkDetourRefs(JsonRead::find(config, "inbounds"), QStringLiteral("inbounds"));
    v.checkDetourRefs(JsonRead::find(config, "services"), QStringLiteral("services"));
    if (const Json *ntp = JsonRead::find(config, "ntp"); ntp && ntp->is_object())
        v.checkDangling(QStringLiteral("ntp.detour"), JsonRead::find(*ntp, "detour"));
    return v.codes;
}

// Compares pairs from an explicit stack. The order in which pairs are taken does not matter, since
// one difference settles the result.
bool sameCompactText(const Json &a, const Json &b)
{
    if (!a.is_structured() || !b.is_structured())
        return !a.is_structured() && !b.is_structured() && sameScalar(a, b);
    // One stack serves every call (all on one thread); it keeps its room.
    thread_local std::vector<std::pair<const Json *, const Json *>> stack;
    // An early return leaves pairs behind from the previous call, and their pointers may no longer
    // be valid.
    stack.clear();
    stack.emplace_back(&a, &b);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x->is_object()) {
            if (!y->is_object() || x->size() != y->size())
                return false;
            const auto &xm = x->get_ref<const Json::object_t &>();
            const auto &ym = y->get_ref<const Json::object_t &>();
            // Both member lists are walked in step, so order counts: a, b against b, a fails at
            // the first key. Equal sizes keep yi within its list.
            for (auto xi = xm.begin(), yi = ym.begin(); xi != xm.end(); ++xi, ++yi) {
                if (xi->first != yi->first)
                    return false;
                stack.emplace_back(&xi->second, &yi->second);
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

// Looser than sameCompactText in two ways: the outbound's own members may come in any order, and
// so may a urltest group's member list. Objects nested inside a value must still agree in member
// order.
bool outboundEquivalent(const Json &a, const Json &b)
{
    const Json &x = JsonRead::requireObject(a, QStringLiteral("outbound"));
    const Json &y = JsonRead::requireObject(b, QStringLiteral("outbound"));
    const Json *xTag = JsonRead::find(x, "tag");
    const Json *yTag = JsonRead::find(y, "tag");
    // With a tag missing, the pointers decide: both null means both lack one, which counts as
    // equal; one null means a difference.
    if (!xTag || !yTag ? (xTag != yTag) : !sameCompactText(*xTag, *yTag))
        return false;
    if (x.size() != y.size())
        return false;
    // Reading the type of one side is enough: if the other side has a different type, the type
    // member itself differs and the pair cannot come out equal.
    const bool urltest = isUrlTest(x);
    const auto &xm = x.get_ref<const Json::object_t &>();
    const auto &ym = y.get_ref<const Json::object_t &>();
    auto yi = ym.begin();
    // Equal sizes keep yi in range, and finding each key of x in y then means that y has no extra
    // key.
    for (auto xi = xm.begin(); xi != xm.end(); ++xi, ++yi) {
        const auto &item = *xi;
        // Members usually sit at the same place; look further only when not.
        const Json *other = yi->first == item.first ? &yi->second : JsonRead::find(y, item.first);
        if (!other)
            return false;
        if (urltest && item.first == "outbounds") {
            if (!item.second.is_array() || !other->is_array())
                validatorTypeError(QStringLiteral("urltest members are not a list"));
            std::vector<TagView> l = memberTags(x);
            std::vector<TagView> r = memberTags(y);
            if (l.size() != r.size())
                return false;
            // Sorting compares the lists as multisets: a, b, a equals a, a, b but not a, b, b. A
            // selector's members do not come this way, so their order counts.
            std::sort(l.begin(), l.end());
            std::sort(r.begin(), r.end());
            if (l != r)
                return false;
        } else if (!sameCompactText(item.second, *other)) {
            return false;
        }
    }
    return true;
}

// Elements are paired by position, so a moved outbound is a difference. The first difference ends
// the loop, and a malformed element after it then raises no error.
bool outboundsEquivalent(const Json &a, const Json &b)
{
    const Json *xs = JsonRead::find(a, "outbounds");
    const Json *ys = JsonRead::find(b, "outbounds");
    if (!xs || !ys || !xs->is_array() || !ys->is_array())
        validatorTypeError(QStringLiteral("outbounds is not a list"));
    if (xs->size() != ys->size())
        return false;
    for (size_t i = 0; i < xs->size(); ++i) {
        if (!outboundEquivalent((*xs)[i], (*ys)[i]))
            return false;
    }
    return true;
}

// Top-level members are looked up by key, so their own order is not compared; order counts inside
// their values. Documents that are not objects give false, not an error.
bool configMapsEquivalent(const Json &a, const Json &b)
{
    if (!a.is_object() || !b.is_object() || a.size() != b.size())
        return false;
    for (const auto &item : a.items()) {
        const auto other = b.find(item.key());
        if (other == b.end())
            return false;
        // The skip comes after the lookup, so outbounds must still be present on both sides; only
        // its content is left to outboundsEquivalent.
        if (item.key() == "outbounds")
            continue;
        if (!sameCompactText(item.value(), *other))
            return false;
    }
    return true;
}

// Json's own copy constructor descends by recursion, so containers are never copied directly: an
// empty placeholder goes in first and is filled when its pair leaves the stack.
Json deepCopy(const Json &source)
{
    Json root;
    std::vector<std::pair<const Json *, Json *>> stack{{&source, &root}};
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        if (from->is_object()) {
            *to = Json::object();
            const auto &members = from->get_ref<const Json::object_t &>();
            auto &copy = to->get_ref<Json::object_t &>();
            copy.reserve(members.size()); // no reallocation below: the pointers stay good
            // Scalars are copied in place; only containers wait on the stack.
            for (const auto &item : members) {
                if (item.second.is_structured()) {
                    // Appending through the underlying vector skips the key search that the
                    // ordered map's own emplace makes on each insertion.
                    copy.Json::object_t::Container::emplace_back(item.first, Json());
                    stack.emplace_back(&item.second, &copy.back().second);
                } else {
                    copy.Json::object_t::Container::emplace_back(item.first, item.second);
                }
            }
        } else if (from->is_array()) {
            *to = Json::array();
            auto &copy = to->get_ref<Json::array_t &>();
            copy.reserve(from->size());
            for (const Json &item : *from)
                copy.push_back(item.is_structured() ? Json() : item);
            // Addresses are taken in a second loop, once the array has its full length, so no
            // later push_back can move the elements they point to.
            for (size_t i = 0; i < copy.size(); ++i) {
                if ((*from)[i].is_structured())
                    stack.emplace_back(&(*from)[i], &copy[i]);
            }
        } else {
            *to = *from;
        }
    }
    return root;
}

} // namespace ConfigValidator
