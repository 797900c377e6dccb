#pragma once

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QElapsedTimer>

// The animation clock of the test process: it ticks every frame interval
// like Qt's own, at `speed` times real time, and a test may jump it forward
// so that every running transition, behaviour and animator reaches its end
// at once instead of the test sleeping through it. Looping animations keep
// looping. Protocol time is not this clock's: it stays on the fake clock.
class AnimationJump : public QAnimationDriver
{
public:
    // Installs the process's driver on first use and returns it.
    static AnimationJump &instance();

    // Moves the animation clock `ms` ahead and delivers one tick.
    void jump(qint64 ms);
    // Animation time per real time (at least 1); the clock goes on from
    // where it stands.
    void setSpeed(int speed);

    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent *event) override;

private:
    AnimationJump() = default;

    QBasicTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_offset = 0;
    int m_speed = 1;
};
