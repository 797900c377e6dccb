#pragma once

#include "utctime.h"

#include <QObject>

#include <chrono>

class Timer;

// The process's source of time. Production code reads the wall clock for
// stamps and the monotonic clock for throttles, deadlines and time-outs, and
// schedules its periodic work through Timer; tests install a FakeClock and
// drive all three by hand.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual UtcTime wallNow() const = 0;
    // Time since an arbitrary origin; never goes backwards.
    virtual std::chrono::milliseconds monotonicNow() const = 0;

    // Timer support: a clock that returns false here drives Timers itself
    // through schedule()/unschedule(); the system clock uses real QTimers.
    virtual bool drivesTimers() const { return false; }
    virtual void schedule(Timer *timer, std::chrono::milliseconds due) { Q_UNUSED(timer) Q_UNUSED(due) }
    virtual void unschedule(Timer *timer) { Q_UNUSED(timer) }

    static Clock &instance();
    // nullptr restores the system clock. The caller keeps ownership.
    static void setInstance(Clock *clock);
};

// A QTimer look-alike that follows Clock::instance(). Which clock drives it is
// decided when it starts.
class Timer : public QObject
{
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr);
    ~Timer() override;

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const { return m_active; }
    // Time left until the next timeout, or -1 ms when inactive.
    std::chrono::milliseconds remainingTime() const;

    void start();
    void start(std::chrono::milliseconds interval);
    void stop();

    // Runs `fn` once after `delay`, unless `context` is gone by then.
    static void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn);

signals:
    void timeout();

private:
    friend class FakeClockBase;
    void fire(); // called by a driving clock when the timer is due

    void timerEvent(QTimerEvent *event) override;

    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_due{0};
    bool m_singleShot = false;
    bool m_active = false;
    Clock *m_driver = nullptr; // the clock that drives this run, or nullptr for an event-loop timer
    // The event loop's timer of this run (the system clock), or 0. Kept on
    // the object itself: network calls start a few of these each, and a
    // QTimer inside would be a second object and a connection per Timer.
    int m_timerId = 0;
};

// Base of the test clock, kept here so Timer can befriend it.
class FakeClockBase : public Clock
{
protected:
    static void fireTimer(Timer *timer) { timer->fire(); }
    static std::chrono::milliseconds dueOf(const Timer *timer) { return timer->m_due; }
    // Stops a timer this clock drives without calling back into the clock:
    // for a clock that goes away while timers still run on it.
    static void detachTimer(Timer *timer)
    {
        timer->m_active = false;
        timer->m_driver = nullptr;
    }
};
