/*
 * Chooses the default members of the selector groups in a configuration and remembers the core's
 * answer for its rule-set folder. The text form of the selector step decodes, hands over to the
 * document form and encodes again. The folder answer sits in one process-wide cache that is read
 * before the core is asked and filled after it has replied.
 */
#include "confighelper.h"

#include "configtext.h"
#include "korrinchannel.h"
#include "vpnlog.h"

// The core's first answer for its rule-set folder, kept for the run.
struct RuleSetDirCache
{
    // Kept apart from answer because an absent folder is a valid answer too and must not cause
    // another question.
    bool asked = false;
    std::optional<QString> answer;
};

static RuleSetDirCache &ruleSetDirCache()
{
    static RuleSetDirCache cache;
    return cache;
}

namespace {

bool hasText(const Json &object, const char *key, const char *text)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string &>() == text;
}

// The member of a selector that a zone names: the zone itself, else the one
// member that differs from it only in letter case; absent when none does.
std::optional<std::string> memberFor(const Json &selector, const std::string &zone)
{
    // An exact match wins at once, even after a caseless one. For the zone hk, a lone HK is taken,
    // while HK and Hk together are ambiguous and give nothing.
    const auto members = selector.find("outbounds");
    if (members == selector.end() || !members->is_array())
        return std::nullopt;
    const QString wanted = QString::fromStdString(zone);
    std::optional<std::string> caseless;
    int caselessCount = 0;
    for (const Json &member : *members) {
        if (!member.is_string())
            continue;
        const std::string &tag = member.get_ref<const std::string &>();
        if (tag == zone)
            return tag;
        if (QString::fromStdString(tag).compare(wanted, Qt::CaseInsensitive) == 0) {
            caseless = tag;
            ++caselessCount;
        }
    }
    if (caselessCount == 1)
        return caseless;
    return std::nullopt;
}

} // namespace

bool ConfigHelper::applySelectorDefaults(Json &document, bool routeModeGlobal, const std::optional<QString> &chosenZone)
{
    // An empty zone counts as none chosen.
    const std::string zone = chosenZone && !chosenZone->isEmpty() ? chosenZone->toStdString() : std::string(AutoTag);
    const auto outbounds = document.find("outbounds");
    if (outbounds == document.end())
        return true;
    if (!outbounds->is_array())
        return false;
    // All elements are checked before the first change, so a false result leaves the document
    // untouched.
    for (const Json &element : *outbounds) {
        if (!element.is_object())
            return false;
    }
    for (Json &element : *outbounds) {
        if (!hasText(element, "type", SelectorType))
            continue;
        if (hasText(element, "tag", ProxyTag)) {
            std::string value = zone;
            // The automatic tag is set without looking it up among the members.
            if (zone != AutoTag) {
                if (const auto member = memberFor(element, zone)) {
                    value = *member;
                } else {
                    value = AutoTag;
                    qCInfo(lcVpn).noquote() << QStringLiteral("ConfigHelper: zone \"%1\" is not a member of %2; using %3")
                                                   .arg(QString::fromStdString(zone).left(64), QLatin1String(ProxyTag),
                                                        QLatin1String(AutoTag));
                }
            }
            // Adds the member or overwrites a default that the configuration brought along.
            element["default"] = value;
        } else if (hasText(element, "tag", DomesticSplitTag)) {
            element["default"] = routeModeGlobal ? ProxyTag : DirectTag;
        }
    }
    return true;
}

QString ConfigHelper::applySelectorDefaults(const QString &configText, bool routeModeGlobal,
                                            const std::optional<QString> &chosenZone)
{
    std::optional<Json> document = ConfigText::decode(configText);
    // Covers both faults, text that does not decode and unusable outbounds, by returning the very
    // text that came in.
    if (!document || !applySelectorDefaults(*document, routeModeGlobal, chosenZone))
        return configText;
    return ConfigText::encode(*document);
}

QCoro::Task<std::optional<QString>> ConfigHelper::ruleSetDir(KorrinChannel *channel)
{
    RuleSetDirCache &cache = ruleSetDirCache();
    if (cache.asked) {
        std::optional<QString> known = cache.answer;
        co_return known;
    }
    KorrinChannel *core = channel ? channel : KorrinChannel::instance();
    std::optional<QString> answer = co_await core->getRuleSetDir();
    // Another call may have stored its answer during the co_await. The first one stored stays,
    // while this call still returns the answer it received itself.
    if (!cache.asked) {
        cache.answer = answer;
        cache.asked = true;
    }
    co_return answer;
}

void ConfigHelper::resetRuleSetDir()
{
    ruleSetDirCache() = RuleSetDirCache();
}
