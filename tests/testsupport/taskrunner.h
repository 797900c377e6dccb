#pragma once

#include "clienterror.h"
#include "fakeclock.h"
#include "settle.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs a task detached; the result appears in the returned slot when the task
// ends (for tasks that do not throw).
template<typename T>
std::shared_ptr<std::optional<T>> launchTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
        *o = co_await std::move(t);
    }(std::move(task), out);
    return out;
}

// Runs a coroutine task detached and keeps what it ended with: its value, or
// the text of the exception it threw. The task starts at once.
template<typename T = void>
class TaskWatch
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
    explicit TaskWatch(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        run(std::move(task), m_state);
    }

    bool done() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error.has_value(); }
    // The exception's what(), or "a non-standard exception".
    QString error() const { return m_state->error.value_or(QString()); }
    // The value, once done without an exception.
    const std::optional<Stored> &value() const { return m_state->value; }
    // The value moved out (for values that cannot be copied).
    std::optional<Stored> takeValue() { return std::exchange(m_state->value, std::nullopt); }

private:
    struct State
    {
        bool done = false;
        std::optional<Stored> value;
        std::optional<QString> error;
    };

    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value = true;
            } else {
                state->value = co_await std::move(task);
            }
        } catch (const std::exception &e) {
            state->error = ClientError::describe(e);
        } catch (...) {
            state->error = QStringLiteral("a non-standard exception");
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
};

struct DriveOptions
{
    // How far the fake clock may move before giving up.
    std::chrono::milliseconds fakeLimit = std::chrono::hours(24);
    // Before each move of the fake clock, wait until real events (a peer's
    // socket I/O) have been quiet this long. Zero for tasks that touch no
    // socket.
    std::chrono::milliseconds realQuiet{0};
    // Real time allowed for I/O to finish a task once no timer is left.
    std::chrono::milliseconds realBound = kSettleBound;
    // While this answers true (real I/O under way, say), the fake clock waits
    // for it, at most realBound each time, and asks again once what ended
    // has been read (it may have sent the next request): a slow machine then
    // cannot make a time limit pass before an answer that is on its way.
    std::function<bool()> holdClock = {};
};

// Moves the fake clock from one due timer to the next, letting queued work
// run after each, until `done` holds. False when the fake limit passed, or no
// timer was left and real events did not finish it within the bound.
bool driveFakeClock(FakeClock &clock, const std::function<bool()> &done, const DriveOptions &options = {});

// Runs `task` to its end on the fake clock. The clock stands at the moment the
// task ended (or at its limit).
template<typename T>
bool runToCompletion(FakeClock &clock, TaskWatch<T> &watch, const DriveOptions &options = {})
{
    return driveFakeClock(clock, [&watch] { return watch.done(); }, options);
}

// The task's value, or absent when it did not end or threw (the reason is
// printed as a test warning).
template<typename T>
std::optional<T> runToCompletion(FakeClock &clock, QCoro::Task<T> task, const DriveOptions &options = {})
{
    TaskWatch<T> watch(std::move(task));
    if (!runToCompletion(clock, watch, options) || watch.failed()) {
        qWarning("runToCompletion: %s", watch.failed() ? qPrintable(watch.error()) : "the task did not end");
        return std::nullopt;
    }
    return watch.value();
}

// Runs `task` on the real clock until it ends, for work that waits on socket
// I/O or another process only, and gives its value. A task that does not end
// within `bound`, or throws, stops the test program: nothing after it could
// mean anything.
template<typename T>
T runOnRealClock(QCoro::Task<T> task, std::chrono::milliseconds bound = kSettleBound)
{
    TaskWatch<T> watch(std::move(task));
    if (!settle([&] { return watch.done(); }, bound))
        qFatal("the task did not end");
    if (watch.failed())
        qFatal("the task threw: %s", qPrintable(watch.error()));
    return std::move(*watch.takeValue());
}

void runOnRealClock(QCoro::Task<> task, std::chrono::milliseconds bound = kSettleBound);
