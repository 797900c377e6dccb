#pragma once

#include "clock.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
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

namespace detail {

// The task's outcome or the deadline, whichever comes first. At the deadline
// `onDeadline` runs (when given) and the result is absent; the task's later
// result or failure is dropped. A failure before the deadline is rethrown.
template<typename T>
QCoro::Task<std::optional<T>> race(QCoro::Task<T> task, std::chrono::milliseconds limit,
                                   std::function<void()> onDeadline)
{
    struct State
    {
        Latch latch;
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    // Runs detached; it keeps the state alive until the work ends, and no
    // failure of the work leaves it.
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            T v = co_await std::move(t);
            if (!s->latch.isOpen()) {
                s->value = std::move(v);
                s->latch.open();
            }
        } catch (...) {
            if (!s->latch.isOpen()) {
                s->error = std::current_exception();
                s->latch.open();
            }
        }
    }(std::move(task), state);
    if (!state->latch.isOpen()) {
        Timer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &Timer::timeout, &state->latch, [latch = &state->latch, onDeadline] {
            if (latch->isOpen())
                return;
            // Copied first: once the latch opens, the waiting side may end
            // and take the timer, and this function's captures, with it.
            const std::function<void()> abort = onDeadline;
            latch->open();
            if (abort)
                abort();
        });
        timer.start(limit);
        co_await state->latch.wait();
    }
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

} // namespace detail

// The task's result when it finishes within `limit`, else absent. The task is
// not cancelled: it runs on and its late result, or late failure, is dropped.
// A failure within the limit ends the wait at once and is rethrown.
template<typename T>
QCoro::Task<std::optional<T>> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    return detail::race(std::move(task), limit, {});
}

// The same for work that must stop at its limit (an HTTP attempt): when the
// limit comes first, `abort` is called to stop the work (abort the reply) and
// the result is absent. Whatever the aborted work ends with is dropped.
template<typename T>
QCoro::Task<std::optional<T>> withDeadline(QCoro::Task<T> task, std::chrono::milliseconds limit,
                                           std::function<void()> abort)
{
    return detail::race(std::move(task), limit, std::move(abort));
}

// Runs one call at a time: a caller that arrives while a call runs waits for
// that call and gets its result, or its failure, instead of starting another.
// The next call after one ended starts anew, whether it succeeded or failed.
// A run holds the state it shares with its SingleFlight, so a call that ends
// after its owner went still ends in it.
template<typename T>
class SingleFlight
{
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;

    bool isRunning() const { return static_cast<bool>(m_state->current); }

    template<typename Fn>
    QCoro::Task<T> run(Fn &&start)
    {
        const std::shared_ptr<State> state = m_state;
        if (auto flight = state->current) {
            co_await flight->latch.wait();
            co_return flight->result();
        }
        auto flight = std::make_shared<Flight>();
        state->current = flight;
        try {
            flight->value = co_await start();
        } catch (...) {
            flight->error = std::current_exception();
        }
        if (state->current == flight)
            state->current.reset();
        flight->latch.open();
        co_return flight->result();
    }

private:
    struct Flight
    {
        Latch latch;
        std::optional<T> value;
        std::exception_ptr error;

        T result() const
        {
            if (error)
                std::rethrow_exception(error);
            return *value;
        }
    };
    struct State
    {
        std::shared_ptr<Flight> current;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Async
