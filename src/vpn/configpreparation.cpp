// The preparation of the configuration before every start, and the rule-set
// steps of the configuration helper: the rewrite to local copies and the
// refresh of the copies while the tunnel is up.

#include "confighelper.h"

#include "configtext.h"
#include "rulesethelper.h"
#include "startpreparation.h"
#include "vpnlog.h"

namespace {

struct PreparationState
{
    // The URL map of the configuration prepared last.
    RuleSetUrlMap urls;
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

} // namespace

// Held across the download's wait: named, so that the coroutine frame holds
// no type local to this file.
namespace ConfigPreparation {

// Clears the refresh flag however the run ends.
struct RefreshRun
{
    RefreshRun() { preparationState().refreshing = true; }
    ~RefreshRun() { preparationState().refreshing = false; }
    RefreshRun(const RefreshRun &) = delete;
    RefreshRun &operator=(const RefreshRun &) = delete;
};

} // namespace ConfigPreparation

QCoro::Task<QString> ConfigHelper::rewriteLocalRuleSets(QString configText)
{
    ConfigText::Error error = ConfigText::Error::None;
    std::optional<Json> document = ConfigText::decode(configText, &error);
    if (!document) {
        logRewriteSkipped(ConfigText::describe(error));
        co_return configText;
    }
    const RuleSetUrlMap urls = RuleSetHelper::collectRuleSetUrls(*document);
    preparationState().urls = urls;
    RuleSetHelper::saveRuleSetUrls(urls);
    const Json rewritten = co_await RuleSetHelper::rewriteRuleSets(std::move(*document));
    co_return ConfigText::encode(rewritten);
}

QCoro::Task<QString> ConfigHelper::prepareConfig(QString configText, bool routeModeGlobal,
                                                 std::optional<QString> chosenZone)
{
    const QString withDefaults = applySelectorDefaults(configText, routeModeGlobal, chosenZone);
    const QString reordered = co_await StartPreparation::prepareConfigSafe(withDefaults, chosenZone);
    QString prepared = co_await rewriteLocalRuleSets(reordered);
    co_return prepared;
}

RuleSetUrlMap ConfigHelper::ruleSetUrls()
{
    return preparationState().urls;
}

QCoro::Task<int> ConfigHelper::refreshRuleSets()
{
    if (preparationState().refreshing)
        co_return 0;
    RuleSetUrlMap urls = preparationState().urls;
    // After a restart the map of the last configuration is the stored one,
    // used for this run only.
    if (urls.isEmpty())
        urls = RuleSetHelper::loadRuleSetUrls();
    if (urls.isEmpty())
        co_return 0;
    const ConfigPreparation::RefreshRun run;
    const int written = co_await RuleSetHelper::downloadRuleSets(urls);
    co_return written;
}

void ConfigHelper::resetRuleSetState()
{
    preparationState().urls = RuleSetUrlMap();
}
