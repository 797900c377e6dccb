/*
 * Formats the outcome of one start preparation as a single line and writes it to the VPN log
 * category.
 */
#include "connectattemptlog.h"

#include "logcategories.h"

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
    // Fields are filled by position: nodes is last in the struct but comes before the two counts
    // in the parameters.
    const ConnectAttemptLog record{reordered, reason, stage, promotedCount, failedLastCount, nodes};
    qCInfo(lcVpn).noquote() << QStringLiteral("NodeSelection: connect: ") + record.text();
}
