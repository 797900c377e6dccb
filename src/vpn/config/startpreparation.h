#pragma once

#include "connectattemptlog.h"
#include "json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The node-selection step of the preparation before a start: node selection
// attaches its own step (the reorder of the automatic groups from recent
// probe verdicts); until it does, every preparation leaves the configuration
// as it is and logs the reason "not-attached".
class StartPreparation
{
public:
    StartPreparation() = delete;

    // Takes the configuration document (no object when the carried text did
    // not decode) and the entry (the chosen zone or node tag, absent for the
    // automatic choice); gives the configuration to start with. It must not
    // throw; a step that does is logged with the reason "error" and its
    // input is used.
    using NodeStep = std::function<QCoro::Task<Json>(Json document, std::optional<QString> entry)>;

    static void attachNodeSelection(NodeStep step);
    static void detachNodeSelection();
    static bool isNodeSelectionAttached();

    // Runs the attached step, or logs "not-attached" and gives the document
    // back.
    static QCoro::Task<Json> prepareConfigSafe(Json document, std::optional<QString> entry);
};
