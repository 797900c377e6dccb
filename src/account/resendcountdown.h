#pragma once

#include <QObject>

#include <chrono>

class Timer;

// The seconds until another e-mailed code may be asked for, counted down
// once a second on the process clock.
class ResendCountdown : public QObject
{
    Q_OBJECT
public:
    explicit ResendCountdown(QObject *parent = nullptr);
    ~ResendCountdown() override;

    // Starts again from `seconds`.
    void start(int seconds);
    void stop();
    int seconds() const { return m_seconds; }
    bool running() const { return m_seconds > 0; }

signals:
    // A second went by.
    void ticked();

private:
    Timer *m_timer = nullptr;
    int m_seconds = 0;
};
