#include "rulesetdirectory.h"

#include "korrinchannel.h"

// Held across the wait below: named, so that the coroutine frame holds no
// type local to this file.
namespace RuleSetDirectoryState {

// The core's first answer for its rule-set folder, kept for the run.
struct RuleSetDirCache
{
    bool asked = false;
    std::optional<QString> answer;
};

RuleSetDirCache &ruleSetDirCache()
{
    static RuleSetDirCache cache;
    return cache;
}

} // namespace RuleSetDirectoryState

using RuleSetDirectoryState::RuleSetDirCache;
using RuleSetDirectoryState::ruleSetDirCache;

QCoro::Task<std::optional<QString>> RuleSetDirectory::ask(KorrinChannel *channel)
{
    RuleSetDirCache &cache = ruleSetDirCache();
    if (cache.asked) {
        std::optional<QString> known = cache.answer;
        co_return known;
    }
    KorrinChannel *core = channel ? channel : KorrinChannel::instance();
    std::optional<QString> answer = co_await core->getRuleSetDir();
    if (!cache.asked) {
        cache.answer = answer;
        cache.asked = true;
    }
    co_return answer;
}

void RuleSetDirectory::reset()
{
    ruleSetDirCache() = RuleSetDirCache();
}
