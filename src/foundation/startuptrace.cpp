/*
 * Keeps one process-wide table of milestones timed on the monotonic clock: begin() empties it and
 * sets the zero point, mark() adds and logs entries, and the lookups read them back.
 */
#include "startuptrace.h"

#include "clock.h"



namespace {

struct TraceState
{
    // Monotonic time at begin(); absent until the stopwatch starts.
    std::optional<std::chrono::milliseconds> startedAt;
    QHash<QString, qint64> elapsed;
    QHash<QString, QString> details;
};

TraceState &state()
{
    static TraceState s;
    return s;
}

} // namespace

void StartupTrace::begin()
{
    TraceState &s = state();
    s.elapsed.clear();
    s.details.clear();
    // Set before mark(), or a repeated begin() would measure "main()" from the previous start.
    s.startedAt = Clock::instance().monotonicNow();
    mark(QStringLiteral("main()"));
}

void StartupTrace::mark(const QString &label, const std::optional<QString> &detail)
{
    TraceState &s = state();
    // The first time wins: a repeated label is not logged, and its new detail is dropped.
    if (s.elapsed.contains(label))
        return;
    const auto now = Clock::instance().monotonicNow();
    // Without begin(), the first mark becomes the zero point and reads 0 ms.
    if (!s.startedAt)
        s.startedAt = now;
    const qint64 ms = (now - *s.startedAt).count();
    s.elapsed.insert(label, ms);
    if (detail)
        s.details.insert(label, *detail);
    qCInfo(lcStartupTrace).noquote() << formatLine(ms, label, detail);
}

std::optional<qint64> StartupTrace::elapsedOf(const QString &label)
{
    const auto it = state().elapsed.constFind(label);
    if (it == state().elapsed.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> StartupTrace::detailOf(const QString &label)
{
    // Absent both for an unknown label and for one marked without a detail.
    const auto it = state().details.constFind(label);
    if (it == state().details.cend())
        return std::nullopt;
    return *it;
}

QString StartupTrace::formatLine(qint64 ms, const QString &label, const std::optional<QString> &detail)
{
    QString line = QLatin1Char('+') + QString::number(ms) + QStringLiteral(" ms  ") + label;
    if (detail)
        line += QStringLiteral("  (") + *detail + QLatin1Char(')');
    return line;
}
