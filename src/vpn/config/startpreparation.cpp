/*
 * Holds one process-wide node-selection step and runs it on a document before a start, falling
 * back to the unchanged document when no step is attached or the step throws.
 */
#include "startpreparation.h"

#include "logcategories.h"

namespace {

StartPreparation::NodeStep &nodeStep()
{
    static StartPreparation::NodeStep step;
    return step;
}

void logStepFailure()
{
    logConnectAttempt(false, QStringLiteral("error"), 0, 0);
}

} // namespace

void StartPreparation::attachNodeSelection(NodeStep step)
{
    nodeStep() = std::move(step);
}

void StartPreparation::detachNodeSelection()
{
    nodeStep() = {};
}

bool StartPreparation::isNodeSelectionAttached()
{
    return static_cast<bool>(nodeStep());
}

QCoro::Task<Json> StartPreparation::prepareConfigSafe(Json document, std::optional<QString> entry)
{
    // Works on a copy, so detaching or replacing the step during the co_await cannot destroy the
    // function that is running.
    const NodeStep step = nodeStep();
    if (!step) {
        logConnectAttempt(false, QStringLiteral("not-attached"), 0, 0);
        co_return document;
    }
    try {
        // The step gets its own copy of the document, which leaves the original intact for the
        // fallback.
        Json prepared = co_await step(document, entry);
        co_return prepared;
    } catch (...) {
        logStepFailure();
    }
    co_return document;
}
