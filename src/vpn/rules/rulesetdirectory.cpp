#include "rulesetdirectory.h"

#include "korrinchannel.h"

// Held across the wait below: named, so that the coroutine frame holds no
// type local to this file.
namespace RuleSetDirectoryState {

// The core's first folder for its rule sets, kept for the run.
struct RuleSetDirCache
{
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
    if (cache.answer) {
        std::optional<QString> known = cache.answer;
        co_return known;
    }
    // "None" is not kept: a core that starts after the client names its
    // folder on a later preparation.
    KorrinChannel *core = channel ? channel : KorrinChannel::instance();
    std::optional<QString> answer = co_await core->getRuleSetDir();
    if (!cache.answer && answer)
        cache.answer = answer;
    co_return answer;
}

void RuleSetDirectory::reset()
{
    ruleSetDirCache() = RuleSetDirCache();
}
