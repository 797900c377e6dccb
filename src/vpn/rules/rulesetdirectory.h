#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class KorrinChannel;

// The core's rule-set folder, as the core names it once per run: the first
// answer, also none, holds from then on; calls made before it arrives each
// ask.
class RuleSetDirectory
{
public:
    RuleSetDirectory() = delete;

    // Without a channel the process-wide one is asked.
    static QCoro::Task<std::optional<QString>> ask(KorrinChannel *channel = nullptr);
    // Forgets the answer (tests).
    static void reset();
};
