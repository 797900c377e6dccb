/*
 * Animation time is real time since start() times the speed, plus an offset that jumps and speed
 * changes adjust; timer ticks and jumps both end in advance().
 */
#include "animationjump.h"

#include <QTimerEvent>

#include <algorithm>

namespace {
constexpr int kFrameMs = 16;
}

AnimationJump &AnimationJump::instance()
{
    static AnimationJump *driver = [] {
        auto *d = new AnimationJump;
        d->install();
        return d;
    }();
    return *driver;
}

void AnimationJump::jump(qint64 ms)
{
    if (!isRunning())
        return;
    m_offset += ms;
    advance();
}

void AnimationJump::setSpeed(int speed)
{
    speed = std::max(1, speed);
    // Re-bases the offset so time neither leaps nor runs back: going from 1 to 8 at 100 ms gives
    // 100 - 800 = -700, and elapsed() still reads 100.
    if (isRunning())
        m_offset = elapsed() - m_clock.elapsed() * speed;
    m_speed = speed;
}

qint64 AnimationJump::elapsed() const
{
    return isRunning() ? m_clock.elapsed() * m_speed + m_offset : 0;
}

void AnimationJump::start()
{
    m_offset = 0;
    m_clock.start();
    m_timer.start(kFrameMs, Qt::PreciseTimer, this);
    QAnimationDriver::start();
}

void AnimationJump::stop()
{
    m_timer.stop();
    QAnimationDriver::stop();
}

void AnimationJump::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        advance();
    else
        QAnimationDriver::timerEvent(event);
}
