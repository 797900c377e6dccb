#pragma once

#include "json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class KorrinChannel;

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
};
