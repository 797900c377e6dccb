#include "settle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

namespace {

// One pass of the event loop; true when it handled anything. With
// `wait`, blocks until at least one event came.
bool onePass(bool wait)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
    if (wait)
        flags |= QEventLoop::WaitForMoreEvents;
    const bool handled = dispatcher->processEvents(flags);
    // Deletions queued outside any running loop wait for an explicit send.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return handled;
}

} // namespace

void drainEvents()
{
    int idle = 0;
    for (int pass = 0; pass < kDrainPasses && idle < 2; ++pass)
        idle = onePass(false) ? 0 : idle + 1;
}

bool settle(const std::function<bool()> &condition, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    // Wakes the blocking pass now and then, for conditions that no event of
    // this process signals (a file another process writes).
    QTimer wake;
    wake.setSingleShot(true);
    while (!condition()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return condition();
        wake.start(static_cast<int>(std::min<qint64>(left, 10)));
        onePass(true);
    }
    return true;
}

void settleQuiet(std::chrono::milliseconds quiet, const std::function<bool()> &condition,
                 std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    bool quietPassed = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { quietPassed = true; });
    while (!(condition && condition()) && !deadline.hasExpired()) {
        drainEvents();
        quietPassed = false;
        timer.start(quiet);
        onePass(true);
        if (quietPassed)
            return;
    }
}
