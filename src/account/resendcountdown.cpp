/*
 * Counts seconds down on a one-second timer and emits ticked() after each step.
 */
#include "resendcountdown.h"

#include "clock.h"

ResendCountdown::ResendCountdown(QObject *parent) : QObject(parent), m_timer(new Timer(this))
{
    m_timer->setInterval(std::chrono::seconds(1));
    connect(m_timer, &Timer::timeout, this, [this] {
        // Reaching 0 still emits ticked(); the next timeout only stops the timer.
        if (m_seconds < 1) {
            m_timer->stop();
            return;
        }
        --m_seconds;
        emit ticked();
    });
}

ResendCountdown::~ResendCountdown()
{
    m_timer->stop();
}

void ResendCountdown::start(int seconds)
{
    m_seconds = seconds;
    m_timer->stop();
    m_timer->start();
}

void ResendCountdown::stop()
{
    // m_seconds keeps its value, so running() can still be true.
    m_timer->stop();
}

#include "moc_resendcountdown.cpp"
