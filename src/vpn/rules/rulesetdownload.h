#pragma once

#include "ruleseturlmap.h"

#include <QCoro/QCoroTask>

// The download of fresh rule-set copies into the core's rule-set folder:
// over https only, at most once per RuleSetHelper::kRefreshInterval, sending
// the stored entity tag of every file that has a valid copy. Files that are
// no rule set, too large or too slow are dropped; a copy is replaced only by
// a complete, checked file.
class RuleSetDownload
{
public:
    RuleSetDownload() = delete;

    // Fetches the files of `urls` whose names are valid. Gives the number of
    // files written.
    static QCoro::Task<int> run(RuleSetUrlMap urls);
};
