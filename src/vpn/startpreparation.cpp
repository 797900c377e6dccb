/*
 * Holds one replaceable step that may change the configuration text before a start, and runs it so
 * that a missing or throwing step gives back the text unchanged. Both of these cases leave a log
 * line with zero counts.
 */
#include "startpreparation.h"

#include "vpnlog.h"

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

QString ConnectAttemptLog::text() const
{
    return QStringLiteral("reordered=%1 reason=%2 stage=%3 promoted=%4 failed-last=%5 nodes=%6")
        .arg(reordered ? QStringLiteral("true") : QStringLiteral("false"), reason)
        .arg(stage)
        .arg(promotedCount)
        .arg(failedLastCount)
        .arg(nodes);
}

void logConnectAttempt(bool reordered, const QString &reason, int stage, int nodes, int promotedCount,
                       int failedLastCount)
{
    // The record keeps nodes last, while the parameters have it before the two counts with
    // defaults, so the order differs here.
    const ConnectAttemptLog record{reordered, reason, stage, promotedCount, failedLastCount, nodes};
    qCInfo(lcVpn).noquote() << QStringLiteral("NodeSelection: connect: ") + record.text();
}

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

QCoro::Task<QString> StartPreparation::prepareConfigSafe(QString configText, std::optional<QString> entry)
{
    // A copy keeps the step alive through the wait, even if it is detached or replaced meanwhile.
    const NodeStep step = nodeStep();
    if (!step) {
        logConnectAttempt(false, QStringLiteral("not-attached"), 0, 0);
        co_return configText;
    }
    try {
        // The step receives copies, so configText is still whole for the fallback below.
        QString prepared = co_await step(configText, entry);
        co_return prepared;
    } catch (...) {
        logStepFailure();
    }
    co_return configText;
}
