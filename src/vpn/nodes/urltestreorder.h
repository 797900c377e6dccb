#pragma once

#include "json.h"
#include "reorderplan.h"

// The outcome of reorderUrlTestMembers.
struct UrlTestReorder
{
    enum class Outcome {
        Declined,  // the plan is not ok, no graph, or the reordered copy was refused
        Unchanged, // no urltest group changes order; nothing was copied
        Reordered, // `document` is a deep copy with reordered urltest members
    };
    Outcome outcome = Outcome::Declined;
    Json document;
};

// Applies a plan to the members of every urltest group of a copy of the
// configuration: promoted nodes first by rank (a member group ranks with the
// best promoted node behind it, below level 2 and unless locked), failed
// nodes last, the rest in their order. The copy is handed back only when it
// differs from the input in urltest member order alone and has no fault the
// input did not have. `graph`, when given, must be the probe graph of this
// very document (it saves building it again).
UrlTestReorder reorderUrlTestMembers(const Json &config, const ReorderPlan &plan, const ProbeGraph *graph = nullptr);
