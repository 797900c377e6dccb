/*
 * Turns the time since start() into fade, slide and scale values for an entrance. The timer only
 * announces that progress has moved; the values come from the monotonic clock when read, so late
 * ticks make the motion jump rather than last longer. A finished run keeps reporting 1.0 until
 * start() begins another.
 */
#include "entranceanimation.h"

#include "clock.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr auto kAnimationTick = 16ms;

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) implicitly; the last point ends it at (1, 1).
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

// t mapped onto the part [begin, end] of the run, 0 before and 1 after.
double interval(double t, double begin, double end)
{
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

} // namespace

EntranceAnimation::EntranceAnimation(QObject *parent) : QObject(parent), m_ticker(new Timer(this))
{
    m_ticker->setInterval(kAnimationTick);
    connect(m_ticker, &Timer::timeout, this, &EntranceAnimation::tick);
}

double EntranceAnimation::easeInOut(double t)
{
    static const QEasingCurve c = cubic(0.42, 0, 0.58, 1);
    return c.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double EntranceAnimation::easeOut(double t)
{
    static const QEasingCurve c = cubic(0, 0, 0.58, 1);
    return c.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double EntranceAnimation::easeOutCubic(double t)
{
    static const QEasingCurve c = cubic(0.215, 0.61, 0.355, 1.0);
    return c.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double EntranceAnimation::easeOutBack(double t)
{
    static const QEasingCurve c = cubic(0.175, 0.885, 0.32, 1.275);
    return c.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double EntranceAnimation::fadeAt(double t)
{
    return easeOut(interval(t, 0.0, 0.6));
}

double EntranceAnimation::slideAt(double t)
{
    // Holds 0.2 until t = 0.2 and reaches 0 at t = 0.8.
    return 0.2 * (1.0 - easeOutCubic(interval(t, 0.2, 0.8)));
}

double EntranceAnimation::scaleAt(double t)
{
    // The curve rises above 1 near its end, so the zoom briefly passes 1.0 before settling there.
    return 0.8 + 0.2 * easeOutBack(std::clamp(t, 0.0, 1.0));
}

void EntranceAnimation::start(std::chrono::milliseconds duration)
{
    if (duration != m_duration) {
        m_duration = duration;
        emit durationChanged();
    }
    // A call during a run restarts it from zero.
    m_startedAt = Clock::instance().monotonicNow();
    m_running = true;
    m_finished = false;
    m_ticker->start();
    emit progressChanged();
}

double EntranceAnimation::progress() const
{
    // 0 before the first run, 1 after a completed one.
    if (!m_running)
        return m_finished ? 1.0 : 0.0;
    const auto elapsed = Clock::instance().monotonicNow() - m_startedAt;
    return std::clamp(double(elapsed.count()) / double(m_duration.count()), 0.0, 1.0);
}

void EntranceAnimation::tick()
{
    // The flags change before the signal, so its listeners read exactly 1.0 and see running as
    // false.
    if (progress() >= 1.0) {
        m_finished = true;
        m_running = false;
        m_ticker->stop();
    }
    emit progressChanged();
}

#include "moc_entranceanimation.cpp"
