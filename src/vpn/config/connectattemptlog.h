#pragma once

#include <QString>

// The record of one start preparation by node selection, used only for its
// log line: "reordered=<true|false> reason=<code> stage=<level>
// promoted=<n> failed-last=<n> nodes=<n>".
struct ConnectAttemptLog
{
    bool reordered = false;
    QString reason;
    int stage = 0;
    int promotedCount = 0;
    int failedLastCount = 0;
    int nodes = 0;

    QString text() const;
};

// Writes "NodeSelection: connect: " and the record's text to the developer
// log.
void logConnectAttempt(bool reordered, const QString &reason, int stage, int nodes, int promotedCount = 0,
                       int failedLastCount = 0);
