#pragma once

#include "json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class RuleSetUrlMap;

// Operations on the VPN configuration document before it goes to the core:
// the selector defaults, the cache-file switch, and the preparation before
// every start. The document is decoded once where it arrives and travels as
// JSON; the text forms below decode once and encode once for callers that
// still hold the carried text (base64 of the JSON).
class ConfigHelper
{
public:
    ConfigHelper() = delete;

    // Tags the client relies on by name.
    static constexpr const char *ProxyTag = "Proxy";
    static constexpr const char *DomesticSplitTag = "DomesticSplit";
    static constexpr const char *AutoTag = "auto";
    static constexpr const char *DirectTag = "direct-out";
    static constexpr const char *SelectorType = "selector";

    // Sets the default member of the selector groups: `Proxy` to the chosen
    // zone (or "auto" without one, and also when the zone is no member of
    // the group), `DomesticSplit` to "Proxy" for global routing or
    // "direct-out" for smart routing. Takes and gives the carried form
    // (base64 of the JSON); any fault in the text or in `outbounds` gives
    // the input back unchanged.
    static QString applySelectorDefaults(const QString &configText, bool routeModeGlobal,
                                         const std::optional<QString> &chosenZone);
    // The same on a decoded document. False, with the document untouched,
    // when `outbounds` is not an array of objects.
    static bool applySelectorDefaults(Json &document, bool routeModeGlobal, const std::optional<QString> &chosenZone);

    // Switches the core's cache file off: `experimental.cache_file.enabled`
    // becomes false when the document has that object. False, with the
    // document untouched, when `experimental` or `cache_file` is there but
    // no object; true otherwise (also when there is no cache file).
    static bool disableCacheFile(Json &document);

    // The preparation before every start, in three steps: the selector
    // defaults, node selection's reorder, the rewrite of remote rule sets to
    // their local copies. A step that cannot work hands its input on, so the
    // result is the input at worst. Never fails. A document that is no object
    // goes through every step unchanged (each logs why it did nothing).
    static QCoro::Task<Json> prepareConfig(Json document, bool routeModeGlobal, std::optional<QString> chosenZone);
    // The same on the carried text: decoded once, encoded once at the end; a
    // text that does not decode comes back as it is.
    static QCoro::Task<QString> prepareConfig(QString configText, bool routeModeGlobal,
                                              std::optional<QString> chosenZone);
    // Records the configuration's rule-set URLs (in memory and, when there
    // are any, in the preferences) and points every remote rule set with a
    // valid local copy at that copy. Gives the input back when it cannot.
    static QCoro::Task<Json> rewriteLocalRuleSets(Json document);
    static QCoro::Task<QString> rewriteLocalRuleSets(QString configText);
    // The rule-set URLs of the configuration prepared last.
    static RuleSetUrlMap ruleSetUrls();
    // Downloads fresh copies of the rule sets of the configuration prepared
    // last (or, after a restart, of the stored map); one run at a time, and
    // at most one a day. Gives the number of files written.
    static QCoro::Task<int> refreshRuleSets();
    // Forgets the URLs of the configuration prepared last (tests).
    static void resetRuleSetState();
};
