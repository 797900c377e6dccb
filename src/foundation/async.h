#pragma once

#include "clock.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// A one-shot signal source that coroutines can wait on.
class Latch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isOpen() const { return m_open; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        emit opened();
    }
    // Resumes at once when already open.
    QCoro::Task<> wait()
    {
        if (m_open)
            co_return;
        co_await qCoro(this, &Latch::opened);
    }

signals:
    void opened();

private:
    bool m_open = false;
};

namespace Async {

// Waits `duration` on the process clock (a fake clock in tests).
QCoro::Task<> delay(std::chrono::milliseconds duration);

// The task's result when it finishes within `limit`, else absent. The task is
// not cancelled: it runs on and its late result is dropped.
template<typename T>
QCoro::Task<std::optional<T>> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    struct State
    {
        Latch latch;
        std::optional<T> value;
    };
    auto state = std::make_shared<State>();
    // Runs detached; it keeps the state alive until the work ends.
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        T v = co_await std::move(t);
        if (!s->latch.isOpen()) {
            s->value = std::move(v);
            s->latch.open();
        }
    }(std::move(task), state);
    if (!state->latch.isOpen()) {
        Timer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &Timer::timeout, &state->latch, &Latch::open);
        timer.start(limit);
        co_await state->latch.wait();
    }
    co_return std::move(state->value);
}

// Runs one call at a time: a caller that arrives while a call runs waits for
// that call and gets its result instead of starting another.
template<typename T>
class SingleFlight
{
public:
    bool isRunning() const { return static_cast<bool>(m_current); }

    template<typename Fn>
    QCoro::Task<T> run(Fn &&start)
    {
        if (auto flight = m_current) {
            co_await flight->latch.wait();
            co_return *flight->value;
        }
        auto flight = std::make_shared<Flight>();
        m_current = flight;
        T value = co_await start();
        flight->value = value;
        if (m_current == flight)
            m_current.reset();
        flight->latch.open();
        co_return value;
    }

private:
    struct Flight
    {
        Latch latch;
        std::optional<T> value;
    };
    std::shared_ptr<Flight> m_current;
};

} // namespace Async
