/*
 * Supplies the current time and timer timeouts, either from the system or from an installed clock.
 * Timer::start() asks the current clock which way applies: timeouts then arrive through
 * timerEvent() from the event loop, or through fire() from the clock the timer registered with. A
 * run on an installed clock remembers it in m_driver, so stop() unregisters from that same clock
 * even after setInstance() was called.
 */
#include "clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimerEvent>

#include <utility>

namespace {

class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }
    UtcTime wallNow() const override
    {
        // The system's own microseconds: wall time steps back only when the
        // system clock is set back. (Mixing a monotonic count into the
        // sub-millisecond part would make reads go backwards.)
        using namespace std::chrono;
        return UtcTime::fromMicroseconds(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
    }
    std::chrono::milliseconds monotonicNow() const override
    {
        return std::chrono::milliseconds(m_elapsed.elapsed());
    }
    bool drivesTimers() const override { return true; }

private:
    QElapsedTimer m_elapsed;
};

Clock *g_clock = nullptr;

SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace

Clock &Clock::instance()
{
    return g_clock ? *g_clock : systemClock();
}

void Clock::setInstance(Clock *clock)
{
    g_clock = clock;
}

Timer::Timer(QObject *parent) : QObject(parent)
{
}

Timer::~Timer()
{
    stop();
}

void Timer::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
    // A running timer starts over with the full new interval; time already waited is not credited.
    if (m_active)
        start();
}

std::chrono::milliseconds Timer::remainingTime() const
{
    if (!m_active)
        return std::chrono::milliseconds(-1);
    const auto now = (m_driver ? m_driver : &Clock::instance())->monotonicNow();
    // An overdue timer reports 0, because -1 is reserved for an inactive one.
    return std::max(std::chrono::milliseconds(0), m_due - now);
}

void Timer::start(std::chrono::milliseconds interval)
{
    m_interval = interval;
    start();
}

void Timer::start()
{
    // Must come first: it ends the previous run using the old m_driver or m_timerId, which are
    // overwritten below.
    stop();
    Clock &clock = Clock::instance();
    m_active = true;
    m_due = clock.monotonicNow() + m_interval;
    if (clock.drivesTimers()) {
        m_driver = nullptr;
        m_timerId = startTimer(m_interval, Qt::PreciseTimer);
    } else {
        m_driver = &clock;
        clock.schedule(this, m_due);
    }
}

void Timer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_driver) {
        m_driver->unschedule(this);
        m_driver = nullptr;
    } else if (m_timerId) {
        killTimer(std::exchange(m_timerId, 0));
    }
}

void Timer::timerEvent(QTimerEvent *event)
{
    if (!m_active || m_driver || event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // State is settled before the emit, so a slot can restart the timer without its new run being
    // undone here.
    if (m_singleShot) {
        m_active = false;
        killTimer(std::exchange(m_timerId, 0));
    } else {
        m_due = Clock::instance().monotonicNow() + m_interval;
    }
    emit timeout();
}

void Timer::fire()
{
    if (!m_active || !m_driver)
        return;
    Clock *driver = m_driver;
    if (m_singleShot) {
        m_active = false;
        m_driver = nullptr;
    } else {
        // Counts from the previous due time, so a late call adds no drift: due at 100 with
        // interval 50 gives 150. The 1 ms floor keeps a zero interval from staying due at the same
        // instant.
        m_due = m_due + std::max(m_interval, std::chrono::milliseconds(1));
        driver->schedule(this, m_due);
    }
    emit timeout();
}

void Timer::singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn)
{
    auto *timer = new Timer;
    timer->setSingleShot(true);
    QPointer<QObject> guard(context);
    // A null guard alone cannot tell a destroyed context from one never given; without a context,
    // fn runs regardless.
    const bool hadContext = context != nullptr;
    QObject::connect(timer, &Timer::timeout, timer, [timer, guard, hadContext, fn = std::move(fn)] {
        timer->deleteLater();
        if (!hadContext || guard)
            fn();
    });
    timer->start(delay);
}

#include "moc_clock.cpp"
