#pragma once

#include "probegraph.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Which nodes to try first and which last when the tunnel starts. Made from
// the probe verdicts and applied to the urltest groups by
// reorderUrlTestMembers; changes nothing by itself.
struct ReorderPlan
{
    bool ok = false;
    // "ok", or the reason for refusing: "entry-not-a-group", "entry-locked",
    // "no-candidates", "nothing-reachable", "nothing-to-reorder".
    QString code;
    int level = 0;
    // Nodes to put first, best first; a tag's position is its promotion rank.
    QStringList promoted;
    // Nodes whose fresh verdict is not ok (configuration order).
    QStringList failedLast;
    // Country groups the membership does not allow (configuration order).
    QStringList lockedGroups;
};

// How many reachable nodes a plan promotes at each level: 3, 6, then none.
int promotedCountForLevel(int level);

// Orders candidates for planning: ok nodes by latency, then unprobed nodes,
// then failed ones; configuration order breaks ties. The input is not
// changed.
std::vector<const ProbeNode *> sortCandidates(const std::vector<const ProbeNode *> &nodes, const ProbeVerdicts &verdicts);

// Plans the reorder for a start from `entryTag` (the chosen zone group, or
// "auto"), leaving out the groups `isLocked` answers true for.
ReorderPlan planReorder(const QString &entryTag, const std::function<bool(const QString &)> &isLocked, int level,
                        const ProbeGraph &graph, const ProbeVerdicts &verdicts);

// A two-letter group tag (either case) whose country, in upper case, the
// membership blocks.
bool isCountryLocked(const QString &groupTag, const std::function<bool(const QString &)> &isCountryBlocked);
