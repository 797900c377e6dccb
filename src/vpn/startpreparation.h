#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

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

// The node-selection step of the preparation before a start: node selection
// attaches its own step (the reorder of the automatic groups from recent
// probe verdicts); until it does, every preparation leaves the configuration
// as it is and logs the reason "not-attached".
class StartPreparation
{
public:
    StartPreparation() = delete;

    // Takes the carried configuration and the entry (the chosen zone or node
    // tag, absent for the automatic choice); gives the configuration to start
    // with. It must not throw; a step that does is logged with the reason
    // "error" and its input is used.
    using NodeStep = std::function<QCoro::Task<QString>(QString configText, std::optional<QString> entry)>;

    static void attachNodeSelection(NodeStep step);
    static void detachNodeSelection();
    static bool isNodeSelectionAttached();

    // Runs the attached step, or logs "not-attached" and gives the text back.
    static QCoro::Task<QString> prepareConfigSafe(QString configText, std::optional<QString> entry);
};
