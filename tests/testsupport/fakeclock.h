#pragma once

#include "clock.h"
#include "settle.h"

#include <QList>

#include <chrono>
#include <optional>

// A clock that only moves when a test says so. Installed as the process clock
// for its lifetime; Timers started while it is installed fire from advance().
// Timers still running when it goes are stopped.
class FakeClock final : public FakeClockBase
{
public:
    explicit FakeClock(UtcTime wallStart = UtcTime::fromUtcFields(2026, 1, 1, 12, 0, 0));
    ~FakeClock() override;

    UtcTime wallNow() const override { return m_wall; }
    std::chrono::milliseconds monotonicNow() const override { return m_mono; }
    void schedule(Timer *timer, std::chrono::milliseconds due) override;
    void unschedule(Timer *timer) override;

    // Moves both clocks forward, firing every timer that falls due on the way
    // in order, and lets queued events run after each one.
    void advance(std::chrono::milliseconds by);
    // Sets the wall clock alone (a user changing the system time).
    void setWall(UtcTime t) { m_wall = t; }
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    // When the earliest pending timer falls due on the monotonic clock.
    std::optional<std::chrono::milliseconds> nextDue() const;

private:
    struct Entry
    {
        Timer *timer;
        std::chrono::milliseconds due;
        quint64 seq;
    };
    UtcTime m_wall;
    std::chrono::milliseconds m_mono{0};
    QList<Entry> m_timers;
    quint64 m_seq = 0;
};

// Lets every queued call and resumed coroutine run until nothing is left to do
// (coroutine waits resume through queued signals, one hop per pass); see
// drainEvents().
void settle();
