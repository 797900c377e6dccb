#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class KorrinChannel;

// The core's rule-set folder, as the core names it once per run: the first
// folder it names holds from then on; until then (no answer, or "none") every
// call asks again.
class RuleSetDirectory
{
public:
    RuleSetDirectory() = delete;

    // Without a channel the process-wide one is asked.
    static QCoro::Task<std::optional<QString>> ask(KorrinChannel *channel = nullptr);
    // Forgets the answer (tests).
    static void reset();
};
