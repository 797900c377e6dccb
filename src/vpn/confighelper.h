#pragma once

#include "json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class KorrinChannel;
class RuleSetUrlMap;

// Operations on the VPN configuration before it goes to the core, and the
// core's rule-set folder as the core names it once per run.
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

    // The core's rule-set folder. Asked once per run: the first answer,
    // also none, holds from then on; calls made before it arrives each ask.
    // Without a channel the process-wide one is asked.
    static QCoro::Task<std::optional<QString>> ruleSetDir(KorrinChannel *channel = nullptr);
    // Forgets the answer (tests).
    static void resetRuleSetDir();

    // The preparation before every start, in three steps: the selector
    // defaults, node selection's reorder, the rewrite of remote rule sets to
    // their local copies. A step that cannot work hands its input on, so the
    // result is the input at worst. Never fails.
    static QCoro::Task<QString> prepareConfig(QString configText, bool routeModeGlobal,
                                              std::optional<QString> chosenZone);
    // Records the configuration's rule-set URLs (in memory and, when there
    // are any, in the preferences) and points every remote rule set with a
    // valid local copy at that copy. Gives the input back when it cannot.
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
