#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>

#include <optional>

#include "logcategories.h"

// Process-wide record of start-up milestones. Each label is recorded once,
// with the whole milliseconds since begin(), and logged as
// "+<ms> ms  <label>" (plus "  (<detail>)" when a detail is given) under the
// log name "StartupTrace".
class StartupTrace
{
public:
    StartupTrace() = delete;

    // Clears every mark, restarts the stopwatch and marks "main()".
    static void begin();
    static void mark(const QString &label, const std::optional<QString> &detail = std::nullopt);

    static std::optional<qint64> elapsedOf(const QString &label);
    static std::optional<QString> detailOf(const QString &label);
    // The line mark() writes for these values.
    static QString formatLine(qint64 ms, const QString &label, const std::optional<QString> &detail);
};
