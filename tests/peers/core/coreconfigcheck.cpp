/*
 * Walks a core configuration and stops at the first thing that would keep it from running. Checker
 * first gathers the tags of outbounds and endpoints, then tests groups, detours, rule sets and
 * rules against them, so the order of the steps in run() matters. The helpers throw Invalid with a
 * finished reason from any depth, and check() turns that into its return value. Nothing is changed
 * in the configuration, and the pointers passed around lead into it, so it has to outlive the run.
 */
#include "coreconfigcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unordered_set>
#include <QUrl>

#include <vector>

namespace CoreConfigCheck {

namespace {

// Thrown to leave the walk at the first fault, from however deep, and caught only in check().
struct Invalid
{
    QString why;
};

// Quotes a tag for a reason and cuts it to 64 characters, so an overlong tag cannot swamp the
// message.
QString q(const std::string &text)
{
    return QStringLiteral("\"%1\"").arg(QString::fromStdString(text).left(64));
}

// Null means the member is absent, which the caller judges: checkRef() lets it pass, while
// collectTags() refuses it. A member of another type throws instead of counting as absent. The
// result points into the object and copies nothing.
const std::string *textMember(const Json &object, const char *key, const QString &where)
{
    const Json *value = JsonRead::find(object, key);
    if (!value)
        return nullptr;
    if (!value->is_string())
        throw Invalid{QStringLiteral("%1: \"%2\" must be a text").arg(where, QLatin1String(key))};
    return &value->get_ref<const std::string &>();
}

const Json *arrayMember(const Json &object, const char *key, const QString &where)
{
    const Json *value = JsonRead::find(object, key);
    if (value && !value->is_array())
        throw Invalid{QStringLiteral("%1: \"%2\" must be a list").arg(where, QLatin1String(key))};
    return value;
}

const Json *objectMember(const Json &object, const char *key, const QString &where)
{
    const Json *value = JsonRead::find(object, key);
    if (value && !value->is_object())
        throw Invalid{QStringLiteral("%1: \"%2\" must be an object").arg(where, QLatin1String(key))};
    return value;
}

class Checker
{
public:
    explicit Checker(const QString &base) : m_base(base) {}

    void run(const Json &config)
    {
        if (!config.is_object())
            throw Invalid{QStringLiteral("the configuration is not an object")};
        // Both lists are gathered before any reference is tested. That way a group may name an
        // outbound that stands further down, and a detour may name an endpoint.
        collectTags(config, "outbounds");
        collectTags(config, "endpoints");
        checkGroups(config);
        // Inbounds and services are searched for detours, but their own tags were not gathered, so
        // a detour cannot point at one of them.
        for (const char *list : {"outbounds", "endpoints", "inbounds", "services"})
            checkDetoursIn(config, list, QString::fromLatin1(list));
        if (const Json *ntp = objectMember(config, "ntp", QStringLiteral("the configuration")))
            checkRef(*ntp, "detour", QStringLiteral("ntp"));
        // Has to come before both checkRules() calls, which look up the rule set names gathered
        // here.
        checkRuleSets(config);
        if (const Json *route = objectMember(config, "route", QStringLiteral("the configuration"))) {
            checkRef(*route, "final", QStringLiteral("route"));
            checkRules(*route, QStringLiteral("route"));
        }
        if (const Json *dns = objectMember(config, "dns", QStringLiteral("the configuration"))) {
            checkDetoursIn(*dns, "servers", QStringLiteral("dns.servers"));
            checkRules(*dns, QStringLiteral("dns"));
        }
        if (const Json *experimental = objectMember(config, "experimental", QStringLiteral("the configuration"))) {
            if (const Json *cache = objectMember(*experimental, "cache_file", QStringLiteral("experimental"))) {
                const Json *enabled = JsonRead::find(*cache, "enabled");
                if (enabled && !enabled->is_boolean())
                    throw Invalid{QStringLiteral("experimental.cache_file: \"enabled\" must be true or false")};
            }
        }
    }

private:
    void collectTags(const Json &config, const char *list)
    {
        const Json *items = arrayMember(config, list, QStringLiteral("the configuration"));
        if (!items)
            return;
        for (std::size_t i = 0; i < items->size(); ++i) {
            const Json &item = items->at(i);
            const QString where = QStringLiteral("%1[%2]").arg(QLatin1String(list)).arg(i);
            if (!item.is_object())
                throw Invalid{where + QStringLiteral(" is not an object")};
            const std::string *tag = textMember(item, "tag", where);
            if (!tag || !textMember(item, "type", where))
                throw Invalid{where + QStringLiteral(" needs a \"tag\" and a \"type\"")};
            // The set is shared by the two calls, so an endpoint with the tag of an outbound is a
            // duplicate too.
            if (m_tags.contains(*tag))
                throw Invalid{QStringLiteral("duplicate tag %1").arg(q(*tag))};
            m_tags.insert(*tag);
        }
    }

    bool known(const std::string &tag) const { return m_tags.contains(tag); }

    // An absent member passes, since such references are optional. The reason speaks of an
    // outbound, yet the tag of an endpoint is accepted as well.
    void checkRef(const Json &object, const char *key, const QString &where)
    {
        const std::string *tag = textMember(object, key, where);
        if (tag && !known(*tag))
            throw Invalid{QStringLiteral("%1: \"%2\" names %3, which is no outbound").arg(where, QLatin1String(key), q(*tag))};
    }

    // The list's key and its name in reasons are separate because the holder may be nested:
    // "servers" inside the DNS object is reported as "dns.servers[0]".
    void checkDetoursIn(const Json &holder, const char *list, const QString &name)
    {
        const Json *items = arrayMember(holder, list, name);
        if (!items)
            return;
        for (std::size_t i = 0; i < items->size(); ++i) {
            const QString where = QStringLiteral("%1[%2]").arg(name).arg(i);
            if (!items->at(i).is_object())
                throw Invalid{where + QStringLiteral(" is not an object")};
            checkRef(items->at(i), "detour", where);
            checkRef(items->at(i), "download_detour", where);
        }
    }

    void checkGroups(const Json &config)
    {
        const Json *outbounds = JsonRead::find(config, "outbounds");
        if (!outbounds)
            return;
        for (const Json &outbound : *outbounds) {
            // Reading the members with at() and get_ref() relies on collectTags() having shown
            // that each outbound is an object with a text "type" and "tag".
            const std::string &type = outbound.at("type").get_ref<const std::string &>();
            if (type != "selector" && type != "urltest")
                continue;
            const std::string &tag = outbound.at("tag").get_ref<const std::string &>();
            const QString where = QStringLiteral("group %1").arg(q(tag));
            const Json *members = arrayMember(outbound, "outbounds", where);
            if (!members || members->empty())
                throw Invalid{where + QStringLiteral(" has no members")};
            // Kept for the selector's default below, which must be one of this group's members;
            // being a known tag elsewhere is not enough.
            std::unordered_set<std::string> names;
            for (const Json &m : *members) {
                if (!m.is_string())
                    throw Invalid{where + QStringLiteral(": a member is not a text")};
                const std::string &name = m.get_ref<const std::string &>();
                // Another group is an outbound too, so groups may hold groups.
                if (!known(name))
                    throw Invalid{QStringLiteral("%1: member %2 is no outbound").arg(where, q(name))};
                names.insert(name);
            }
            // A "default" in a "urltest" group is not looked at.
            if (type == "selector") {
                const std::string *def = textMember(outbound, "default", where);
                if (def && !names.contains(*def))
                    throw Invalid{QStringLiteral("%1: the default %2 is not a member").arg(where, q(*def))};
            }
        }
    }

    void checkRuleSets(const Json &config)
    {
        const Json *route = objectMember(config, "route", QStringLiteral("the configuration"));
        const Json *sets = route ? arrayMember(*route, "rule_set", QStringLiteral("route")) : nullptr;
        if (!sets)
            return;
        for (std::size_t i = 0; i < sets->size(); ++i) {
            const Json &set = sets->at(i);
            QString where = QStringLiteral("route.rule_set[%1]").arg(i);
            if (!set.is_object())
                throw Invalid{where + QStringLiteral(" is not an object")};
            const std::string *tag = textMember(set, "tag", where);
            if (!tag)
                throw Invalid{where + QStringLiteral(" needs a \"tag\"")};
            where = QStringLiteral("rule set %1").arg(q(*tag));
            // Rule sets have a set of names apart from the outbounds, so one name may be used once
            // in each. From here on reasons use the tag instead of the position.
            if (m_ruleSets.contains(*tag))
                throw Invalid{QStringLiteral("duplicate rule set %1").arg(q(*tag))};
            m_ruleSets.insert(*tag);
            checkRef(set, "detour", where);
            checkRef(set, "download_detour", where);
            const std::string *type = textMember(set, "type", where);
            if (!type)
                throw Invalid{where + QStringLiteral(" needs a \"type\"")};
            if (*type == "remote") {
                const std::string *url = textMember(set, "url", where);
                // A missing address becomes an empty QUrl, which is not valid, so it ends in the
                // same reason as a malformed one. The host is tested separately because an address
                // can parse and still have none.
                const QUrl parsed = url ? QUrl(QString::fromStdString(*url), QUrl::StrictMode) : QUrl();
                if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty())
                    throw Invalid{where + QStringLiteral(" needs an https \"url\"")};
            } else if (*type == "local") {
                const std::string *path = textMember(set, "path", where);
                if (!path || path->empty())
                    throw Invalid{where + QStringLiteral(" needs a \"path\"")};
                checkRuleSetFile(QString::fromStdString(*path), where);
            } else if (*type != "inline") {
                // An "inline" set passes without further checks; any other type is refused here.
                throw Invalid{QStringLiteral("%1: unknown type %2").arg(where, q(*type))};
            }
        }
    }

    void checkRuleSetFile(const QString &path, const QString &where) const
    {
        // Only a relative path is joined to the base: with base "/cfg", "sets/a.srs" is read as
        // "/cfg/sets/a.srs".
        const QString full = QDir::isAbsolutePath(path) ? path : QDir(m_base).filePath(path);
        const QFileInfo info(full);
        if (!info.isFile())
            throw Invalid{where + QStringLiteral(": its local file is missing")};
        QFile file(full);
        if (!file.open(QIODevice::ReadOnly))
            throw Invalid{where + QStringLiteral(": its local file cannot be read")};
        // Four bytes are enough to judge the file, whatever its size: "SRS" and one more byte of
        // any value. A file holding just "SRS" gives three and is refused.
        const QByteArray head = file.read(4);
        if (head.size() < 4 || !head.startsWith("SRS"))
            throw Invalid{where + QStringLiteral(": its local file is not a rule set")};
    }

    // Every rule at any depth, walked with a stack of its own.
    void checkRules(const Json &holder, const QString &name)
    {
        const Json *top = arrayMember(holder, "rules", name);
        if (!top)
            return;
        // Holds lists still to be walked, each with its path for the reasons. Nested rules
        // therefore cost heap rather than call depth. The last list added is taken first, so with
        // several faults the one reported need not be the first in the document.
        std::vector<std::pair<const Json *, QString>> stack{{top, name + QStringLiteral(".rules")}};
        while (!stack.empty()) {
            // Taken as a copy, not a reference: the entry is popped at once, and adding inner
            // lists below may move the vector's storage.
            const auto [rules, where] = stack.back();
            stack.pop_back();
            for (std::size_t i = 0; i < rules->size(); ++i) {
                const Json &rule = rules->at(i);
                const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
                if (!rule.is_object())
                    throw Invalid{at + QStringLiteral(" is not an object")};
                checkRef(rule, "outbound", at);
                if (const Json *refs = JsonRead::find(rule, "rule_set")) {
                    // A single name is wrapped in a list of one, so that "a" and ["a"] go through
                    // the same loop.
                    const Json list = refs->is_array() ? *refs : Json::array({*refs});
                    for (const Json &ref : list) {
                        if (!ref.is_string())
                            throw Invalid{at + QStringLiteral(": a rule set reference is not a text")};
                        if (!m_ruleSets.contains(ref.get_ref<const std::string &>()))
                            throw Invalid{QStringLiteral("%1: rule set %2 does not exist").arg(at, q(ref.get_ref<const std::string &>()))};
                    }
                }
                // Rules inside the third route rule, for example, are queued as
                // "route.rules[2].rules" and walked once the current list is done.
                if (const Json *inner = arrayMember(rule, "rules", at))
                    stack.emplace_back(inner, at + QStringLiteral(".rules"));
            }
        }
    }

    QString m_base;
    std::unordered_set<std::string> m_tags;
    std::unordered_set<std::string> m_ruleSets;
};

} // namespace

std::optional<QString> check(const Json &config, const QString &base)
{
    try {
        // A new Checker for each call, so tags from one configuration cannot make another one
        // pass.
        Checker(base).run(config);
        return std::nullopt;
    } catch (const Invalid &invalid) {
        return invalid.why;
    } catch (const Json::exception &) {
        // Reached when the JSON library itself throws. Its message is not passed on, so the reason
        // keeps to fixed words.
        return QStringLiteral("the configuration has a member of the wrong kind");
    }
}

} // namespace CoreConfigCheck
