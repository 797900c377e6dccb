/*
 * Keeps a wall and a monotonic time that stand still until advance() walks them past the pending
 * timers. Each round picks the earliest due entry, moves both times to it, fires it and drains the
 * event loop, so whatever the callback schedules joins the next search. The constructor installs
 * the object as the process clock, and the destructor detaches what is still pending.
 */
#include "fakeclock.h"

#include <QCoreApplication>

FakeClock::FakeClock(UtcTime wallStart) : m_wall(wallStart)
{
    Clock::setInstance(this);
}

FakeClock::~FakeClock()
{
    // Timers still running on this clock stop with it; they must not call
    // back into it later.
    for (const Entry &e : std::as_const(m_timers))
        detachTimer(e.timer);
    m_timers.clear();
    if (&Clock::instance() == this)
        Clock::setInstance(nullptr);
}

void FakeClock::schedule(Timer *timer, std::chrono::milliseconds due)
{
    unschedule(timer);
    m_timers.append({timer, due, m_seq++});
}

void FakeClock::unschedule(Timer *timer)
{
    m_timers.removeIf([timer](const Entry &e) { return e.timer == timer; });
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto target = m_mono + by;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // Equal due times fire in the order they were scheduled.
            if (it->due <= target && (next == m_timers.end() || it->due < next->due
                                      || (it->due == next->due && it->seq < next->seq)))
                next = it;
        }
        if (next == m_timers.end())
            break;
        Timer *timer = next->timer;
        // An overdue timer fires at the present time; the clock never steps back to its due time.
        const auto due = std::max(next->due, m_mono);
        // Removed before firing, so the callback can schedule the same timer again.
        m_timers.erase(next);
        m_wall = m_wall + (due - m_mono);
        m_mono = due;
        fireTimer(timer);
        settle();
    }
    m_wall = m_wall + (target - m_mono);
    m_mono = target;
    settle();
}

std::optional<std::chrono::milliseconds> FakeClock::nextDue() const
{
    std::optional<std::chrono::milliseconds> next;
    for (const Entry &e : m_timers)
        next = next ? std::min(*next, e.due) : e.due;
    return next;
}

void settle()
{
    drainEvents();
}
