/*
 * Readies a JSON configuration for the start: prepareConfig() sets the selector defaults, passes
 * the document through StartPreparation and then has RuleSetHelper rewrite its rule sets. The text
 * overloads decode, run the same steps and encode again, and return the given text when it does
 * not decode. Each rewrite of an object records its rule-set URLs in process-wide state and saves
 * them. refreshRuleSets() later downloads from that map, or from the saved one when the map is
 * empty.
 */
#include "confighelper.h"

#include "configtext.h"
#include "logcategories.h"
#include "rulesetdownload.h"
#include "rulesethelper.h"
#include "startpreparation.h"

namespace {

struct PreparationState
{
    // The URL map of the configuration prepared last.
    RuleSetUrlMap urls;
    // True while a RefreshRun exists; refreshRuleSets() then starts no second download.
    bool refreshing = false;
};

PreparationState &preparationState()
{
    static PreparationState state;
    return state;
}

void logRewriteSkipped(const QString &why)
{
    qCWarning(lcVpn).noquote() << QStringLiteral("ConfigHelper: local rule-set rewrite skipped: ") + why;
}

// The member `key` is the (non-empty) text `text`.
bool hasText(const Json &object, std::string_view key, std::string_view text)
{
    return JsonRead::textView(JsonRead::find(object, key)) == text;
}

// The member of a selector that a zone names: the zone itself, else the one
// member that differs from it only in letter case; absent when none does.
std::optional<std::string> memberFor(const Json &selector, const std::string &zone)
{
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
        // An exact match returns at once, so it wins even when members differing in case came
        // before it.
        if (tag == zone)
            return tag;
        if (QString::fromStdString(tag).compare(wanted, Qt::CaseInsensitive) == 0) {
            caseless = tag;
            ++caselessCount;
        }
    }
    // Zone "Hk" finds a lone member "HK" and returns it in the member's spelling. With both "HK"
    // and "hk" present the count is 2 and the choice would be arbitrary, so there is no match.
    if (caselessCount == 1)
        return caseless;
    return std::nullopt;
}

} // namespace

bool ConfigHelper::applySelectorDefaults(Json &document, bool routeModeGlobal, const std::optional<QString> &chosenZone)
{
    // An absent zone and an empty one both mean AutoTag.
    const std::string zone = chosenZone && !chosenZone->isEmpty() ? chosenZone->toStdString() : std::string(AutoTag);
    const auto outbounds = document.find("outbounds");
    // Without outbounds there is nothing to set, which counts as success; outbounds of the wrong
    // type do not.
    if (outbounds == document.end())
        return true;
    if (!outbounds->is_array())
        return false;
    // Checked in a pass of its own before anything is written, so a false return leaves the
    // document as it was.
    for (const Json &element : *outbounds) {
        if (!element.is_object())
            return false;
    }
    for (Json &element : *outbounds) {
        if (!hasText(element, "type", SelectorType))
            continue;
        if (hasText(element, "tag", ProxyTag)) {
            std::string value = zone;
            if (zone != AutoTag) {
                // The default takes the member's own spelling, not the one the caller passed.
                if (const auto member = memberFor(element, zone)) {
                    value = *member;
                } else {
                    value = AutoTag;
                    // The zone is cut to 64 characters for the log. All three values go into one
                    // arg() call, so a "%2" inside the zone is not taken for a placeholder.
                    qCInfo(lcVpn).noquote() << QStringLiteral("ConfigHelper: zone \"%1\" is not a member of %2; using %3")
                                                   .arg(QString::fromStdString(zone).left(64), QLatin1String(ProxyTag),
                                                        QLatin1String(AutoTag));
                }
            }
            element["default"] = value;
        } else if (hasText(element, "tag", DomesticSplitTag)) {
            // Global mode points this selector at the proxy as well; otherwise its default is the
            // direct outbound.
            element["default"] = routeModeGlobal ? ProxyTag : DirectTag;
        }
    }
    return true;
}

QString ConfigHelper::applySelectorDefaults(const QString &configText, bool routeModeGlobal,
                                            const std::optional<QString> &chosenZone)
{
    std::optional<Json> document = ConfigText::decode(configText);
    // On failure the caller gets its text back unchanged, not a re-encoded copy.
    if (!document || !applySelectorDefaults(*document, routeModeGlobal, chosenZone))
        return configText;
    return ConfigText::encode(*document);
}

bool ConfigHelper::disableCacheFile(Json &document)
{
    // True means that no enabled flag had to be set or that it is now false. False is returned
    // only when `experimental` or `cache_file` exists but is not an object. A missing `cache_file`
    // is not created.
    if (!document.is_object())
        return true;
    const auto experimental = document.find("experimental");
    if (experimental == document.end())
        return true;
    if (!experimental->is_object())
        return false;
    const auto cacheFile = experimental->find("cache_file");
    if (cacheFile == experimental->end())
        return true;
    if (!cacheFile->is_object())
        return false;
    (*cacheFile)["enabled"] = false;
    return true;
}

// Held across the waits below: named, so that the coroutine frames hold no
// type local to this file.
namespace ConfigPreparation {

// Clears the refresh flag however the run ends.
struct RefreshRun
{
    RefreshRun() { preparationState().refreshing = true; }
    ~RefreshRun() { preparationState().refreshing = false; }
    // A copy's destructor would clear the flag while the run is still going on.
    RefreshRun(const RefreshRun &) = delete;
    RefreshRun &operator=(const RefreshRun &) = delete;
};

// The rule-set step. `undecoded` says why there is no document when the
// carried text did not decode.
QCoro::Task<Json> rewrite(Json document, ConfigText::Error undecoded)
{
    if (!document.is_object()) {
        // A document that decoded but is no object comes with Error::None, so the log names
        // NotObject instead.
        logRewriteSkipped(ConfigText::describe(undecoded == ConfigText::Error::None ? ConfigText::Error::NotObject
                                                                                    : undecoded));
        co_return document;
    }
    // Collected before the rewrite, because the document is moved into it. The map is also stored
    // before the wait, so a refresh started meanwhile already uses the new URLs.
    const RuleSetUrlMap urls = RuleSetHelper::collectRuleSetUrls(document);
    preparationState().urls = urls;
    RuleSetHelper::saveRuleSetUrls(urls);
    Json rewritten = co_await RuleSetHelper::rewriteRuleSets(std::move(document));
    co_return rewritten;
}

QCoro::Task<Json> prepare(Json document, bool routeModeGlobal, std::optional<QString> chosenZone,
                          ConfigText::Error undecoded)
{
    // The result is not needed: on false the document is unchanged and the preparation goes on
    // with it.
    if (document.is_object())
        ConfigHelper::applySelectorDefaults(document, routeModeGlobal, chosenZone);
    // The zone is still needed here, after the defaults were set. The rewrite then works on the
    // document this step returns, so the order of the two waits matters.
    Json reordered = co_await StartPreparation::prepareConfigSafe(std::move(document), chosenZone);
    Json prepared = co_await rewrite(std::move(reordered), undecoded);
    co_return prepared;
}

} // namespace ConfigPreparation

// Parameters are taken by value so that the coroutine frame owns them across the waits; a
// reference to a caller's temporary could dangle.
QCoro::Task<Json> ConfigHelper::prepareConfig(Json document, bool routeModeGlobal, std::optional<QString> chosenZone)
{
    Json prepared = co_await ConfigPreparation::prepare(std::move(document), routeModeGlobal, std::move(chosenZone),
                                                        ConfigText::Error::None);
    co_return prepared;
}

QCoro::Task<QString> ConfigHelper::prepareConfig(QString configText, bool routeModeGlobal,
                                                 std::optional<QString> chosenZone)
{
    ConfigText::Error error = ConfigText::Error::None;
    std::optional<Json> decoded = ConfigText::decode(configText, &error);
    const bool usable = decoded.has_value();
    // Named: GCC 12 destroys temporaries inside a co_await expression twice.
    Json document = usable ? std::move(*decoded) : Json();
    // Text that did not decode still goes through here as a null document, with `error` giving
    // rewrite() the reason to log. The result is then dropped in favour of the original text.
    const Json prepared = co_await ConfigPreparation::prepare(std::move(document), routeModeGlobal,
                                                              std::move(chosenZone), error);
    if (!usable)
        co_return configText;
    co_return ConfigText::encode(prepared);
}

QCoro::Task<Json> ConfigHelper::rewriteLocalRuleSets(Json document)
{
    // With no decode error to report, a document that is not an object is logged as NotObject and
    // returned as it is.
    Json rewritten = co_await ConfigPreparation::rewrite(std::move(document), ConfigText::Error::None);
    co_return rewritten;
}

QCoro::Task<QString> ConfigHelper::rewriteLocalRuleSets(QString configText)
{
    ConfigText::Error error = ConfigText::Error::None;
    std::optional<Json> document = ConfigText::decode(configText, &error);
    // Returns before rewrite(), so the recorded URL map stays that of the earlier configuration.
    if (!document) {
        logRewriteSkipped(ConfigText::describe(error));
        co_return configText;
    }
    const Json rewritten = co_await ConfigPreparation::rewrite(std::move(*document), error);
    co_return ConfigText::encode(rewritten);
}

RuleSetUrlMap ConfigHelper::ruleSetUrls()
{
    return preparationState().urls;
}

QCoro::Task<int> ConfigHelper::refreshRuleSets()
{
    // A call during a run does not wait for it. The 0 it returns is the same as for an empty map.
    if (preparationState().refreshing)
        co_return 0;
    // A copy, so a configuration prepared during the download can replace the shared map without
    // changing this run's list.
    RuleSetUrlMap urls = preparationState().urls;
    // After a restart the map of the last configuration is the stored one,
    // used for this run only.
    if (urls.isEmpty())
        urls = RuleSetHelper::loadRuleSetUrls();
    if (urls.isEmpty())
        co_return 0;
    // Made after the early returns, so those leave the flag alone. It lives in the coroutine frame
    // across the wait and clears the flag when the coroutine finishes, by an exception too.
    const ConfigPreparation::RefreshRun run;
    const int written = co_await RuleSetDownload::run(urls);
    co_return written;
}

void ConfigHelper::resetRuleSetState()
{
    // Clears only the map in memory. The saved map remains, so the next refresh falls back to it,
    // and the refresh flag is left to the run that set it.
    preparationState().urls = RuleSetUrlMap();
}
