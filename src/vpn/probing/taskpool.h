#pragma once

#include "async.h"
#include "canceltoken.h"
#include "taskabortsignal.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <any>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace TaskPoolDetail {
template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A task's value as the pool keeps it: empty for none.
template<typename R>
QCoro::Task<std::any> toAny(QCoro::Task<R> task)
{
    if constexpr (IsOptional<R>::value) {
        auto value = co_await std::move(task);
        if (value)
            co_return std::any(std::move(*value));
        co_return std::any();
    } else {
        co_return std::any(co_await std::move(task));
    }
}
} // namespace TaskPoolDetail

// Runs keyed asynchronous work with a bounded number of runs at a time.
// Submissions with the same key while a run for it is queued or running join
// that run (single flight). Priority work goes first, but while ordinary work
// waits priority work holds at most max(capacity - 2, 1) slots. Every run is
// cut at the time limit (its abort signal fires and its waiters get none). A
// waiter withdraws through its cancel token; a queued run that nobody wants
// any more is dropped, a running one is told to stop through its abort
// signal and keeps its slot until its function ends or the limit passes.
//
// Everything happens on the thread that owns the pool. Waiters are resumed
// from the event loop, never from inside submit, cancel or a run's end.
class KeyedTaskPool
{
public:
    using TaskFunction = std::function<QCoro::Task<std::any>(AbortSignalPtr)>;

    static constexpr int kSharedCapacity = 6;
    static constexpr std::chrono::milliseconds kSharedTimeLimit{12000};

    KeyedTaskPool(int capacity, std::chrono::milliseconds timeLimit);
    ~KeyedTaskPool();
    KeyedTaskPool(const KeyedTaskPool &) = delete;
    KeyedTaskPool &operator=(const KeyedTaskPool &) = delete;

    // The process's one probe pool: six runs at a time, 12 s each.
    static KeyedTaskPool &shared();

    // Submits `task` under `key` and waits for the run's value. `task` is a
    // callable taking the run's abort signal and giving a QCoro::Task of any
    // type (a std::optional that is empty counts as none). The result is
    // none when the token was cancelled, when the run failed, was aborted or
    // ran past the limit, or when its value is not a T (a joined run may
    // have been submitted with another type). A free slot starts the run
    // before this returns.
    template<typename T, typename Fn>
    QCoro::Task<std::optional<T>> submit(const QString &key, Fn task, const CancelTokenPtr &token, bool priority = false)
    {
        TaskFunction run = [task = std::move(task)](AbortSignalPtr signal) {
            return TaskPoolDetail::toAny(task(std::move(signal)));
        };
        return filtered<T>(submitAny(key, std::move(run), token, priority));
    }

    // The same without the type filter.
    QCoro::Task<std::optional<std::any>> submitAny(const QString &key, TaskFunction task, const CancelTokenPtr &token,
                                                   bool priority = false);

    int capacity() const { return m_capacity; }
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    int running() const { return m_running; }
    int runningPriority() const { return m_runningPriority; }
    int queuedPriority() const { return static_cast<int>(m_priorityQueue.size()); }
    int queuedNormal() const { return static_cast<int>(m_normalQueue.size()); }
    bool isInFlight(const QString &key) const { return m_inFlight.contains(key); }

private:
    struct Task;
    struct Waiter;
    struct Result;
    using TaskPtr = std::shared_ptr<Task>;
    using WaiterPtr = std::shared_ptr<Waiter>;

    template<typename T>
    static QCoro::Task<std::optional<T>> filtered(QCoro::Task<std::optional<std::any>> pending)
    {
        std::optional<std::any> value = co_await std::move(pending);
        if (value) {
            if (T *typed = std::any_cast<T>(&*value))
                co_return std::optional<T>(std::move(*typed));
        }
        co_return std::nullopt;
    }

    static QCoro::Task<std::optional<std::any>> awaitResult(std::shared_ptr<Result> result);
    static QCoro::Task<> runDetached(TaskPtr task);
    static void completeWaiter(const WaiterPtr &waiter, const std::any &value);

    void schedule();
    void startTask(const TaskPtr &task);
    void onTaskDone(const TaskPtr &task, std::any value);
    void onWaiterCancelled(const TaskPtr &task, const WaiterPtr &waiter);
    static void removeFrom(std::deque<TaskPtr> &queue, const TaskPtr &task);

    int m_capacity;
    std::chrono::milliseconds m_timeLimit;
    std::deque<TaskPtr> m_priorityQueue;
    std::deque<TaskPtr> m_normalQueue;
    QHash<QString, TaskPtr> m_inFlight;
    std::vector<TaskPtr> m_started; // running tasks, so the destructor can detach them
    int m_running = 0;
    int m_runningPriority = 0;
    bool m_scheduling = false;
};
