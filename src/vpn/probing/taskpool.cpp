#include "taskpool.h"

#include <algorithm>

    }
    m_listeners.clear();
}

// The one-shot slot a waiter's caller waits on.
struct KeyedTaskPool::Result
{
    Latch latch;
    std::any value; // empty: none
    bool completed = false;
};

struct KeyedTaskPool::Waiter
{
    std::shared_ptr<Result> result;
    CancelTokenPtr token;
    std::optional<CancelToken::ListenerId> cancelCallback;
};

struct KeyedTaskPool::Task
{
    QString key;
    TaskFunction run;
    std::vector<WaiterPtr> waiters;
    AbortSignalPtr abortSignal = std::make_shared<TaskAbortSignal>();
    bool priority = false;
    bool started = false;
    bool finished = false;
    bool ranAsPriority = false;
    KeyedTaskPool *pool = nullptr; // cleared when the pool goes away
    Timer *limitTimer = nullptr;
};

KeyedTaskPool::KeyedTaskPool(int capacity, std::chrono::milliseconds timeLimit)
    : m_capacity(std::max(capacity, 1))
    , m_timeLimit(timeLimit)
{
}

KeyedTaskPool::~KeyedTaskPool()
{
    // Nothing outlives the pool's interest: runs are told to stop and every
    // waiter gets none.
    std::vector<TaskPtr> tasks = m_started;
    for (const TaskPtr &t : m_priorityQueue)
        tasks.push_back(t);
    for (const TaskPtr &t : m_normalQueue)
        tasks.push_back(t);
    for (const TaskPtr &task : tasks) {
        task->pool = nullptr;
        task->finished = true;
        delete task->limitTimer;
        task->limitTimer = nullptr;
        const auto waiters = task->waiters;
        task->waiters.clear();
        for (const WaiterPtr &w : waiters)
            completeWaiter(w, {});
        task->abortSignal->fire();
    }
}

KeyedTaskPool &KeyedTaskPool::shared()
{
    static KeyedTaskPool *pool = new KeyedTaskPool(kSharedCapacity, kSharedTimeLimit);
    return *pool;
}

QCoro::Task<std::optional<std::any>> KeyedTaskPool::submitAny(const QString &key, TaskFunction task,
                                                              const CancelTokenPtr &token, bool priority)
{
    auto result = std::make_shared<Result>();
    if (!token || token->isCancelled()) {
        result->completed = true;
        return awaitResult(result);
    }

    TaskPtr t = m_inFlight.value(key);
    if (!t) {
        t = std::make_shared<Task>();
        t->key = key;
        t->run = std::move(task);
        t->priority = priority;
        t->pool = this;
        m_inFlight.insert(key, t);
        (priority ? m_priorityQueue : m_normalQueue).push_back(t);
    } else if (priority && !t->priority && !t->started) {
        t->priority = true;
        const auto it = std::find(m_normalQueue.begin(), m_normalQueue.end(), t);
        if (it != m_normalQueue.end()) {
            m_normalQueue.erase(it);
            m_priorityQueue.push_back(t);
        }
    }

    auto waiter = std::make_shared<Waiter>();
    waiter->result = result;
    waiter->token = token;
    t->waiters.push_back(waiter);
    const std::weak_ptr<Task> weakTask = t;
    const std::weak_ptr<Waiter> weakWaiter = waiter;
    waiter->cancelCallback = token->addListener([weakTask, weakWaiter] {
        const TaskPtr task = weakTask.lock();
        const WaiterPtr w = weakWaiter.lock();
        if (task && w && task->pool)
            task->pool->onWaiterCancelled(task, w);
    });

    schedule();
    return awaitResult(result);
}

QCoro::Task<std::optional<std::any>> KeyedTaskPool::awaitResult(std::shared_ptr<Result> result)
{
    if (!result->completed) {
        co_await result->latch.wait();
    } else {
        // Completed inside submit (a cancelled token, a run that ended at
        // once): the caller still resumes from the event loop.
        Latch turn;
        QMetaObject::invokeMethod(&turn, &Latch::open, Qt::QueuedConnection);
        co_await turn.wait();
    }
    if (!result->value.has_value())
        co_return std::nullopt;
    std::any value = result->value;
    co_return std::optional<std::any>(std::move(value));
}

void KeyedTaskPool::completeWaiter(const WaiterPtr &waiter, const std::any &value)
{
    if (waiter->cancelCallback) {
        waiter->token->removeListener(*waiter->cancelCallback);
        waiter->cancelCallback.reset();
    }
    Result &r = *waiter->result;
    if (r.completed)
        return;
    r.completed = true;
    r.value = value;
    // The waiting caller resumes from the event loop (queued).
    r.latch.open();
}

void KeyedTaskPool::schedule()
{
    // A run that ends at once calls back in here; the outer pass goes on.
    if (m_scheduling)
        return;
    m_scheduling = true;
    const int priorityCap = std::max(m_capacity - 2, 1);
    while (m_running < m_capacity) {
        TaskPtr next;
        if (m_priorityQueue.empty()) {
            if (m_normalQueue.empty())
                break;
            next = m_normalQueue.front();
            m_normalQueue.pop_front();
        } else if (!m_normalQueue.empty() && m_runningPriority >= priorityCap) {
            next = m_normalQueue.front();
            m_normalQueue.pop_front();
        } else {
            next = m_priorityQueue.front();
            m_priorityQueue.pop_front();
        }
        startTask(next);
    }
    m_scheduling = false;
}

void KeyedTaskPool::startTask(const TaskPtr &task)
{
    task->started = true;
    task->ranAsPriority = task->priority;
    if (task->ranAsPriority)
        ++m_runningPriority;
    ++m_running;
    m_started.push_back(task);

    task->limitTimer = new Timer;
    task->limitTimer->setSingleShot(true);
    const std::weak_ptr<Task> weakTask = task;
    QObject::connect(task->limitTimer, &Timer::timeout, task->limitTimer, [weakTask] {
        const TaskPtr t = weakTask.lock();
        if (!t || t->finished || !t->pool)
            return;
        t->abortSignal->fire();
        if (t->pool)
            t->pool->onTaskDone(t, {});
    });
    task->limitTimer->start(m_timeLimit);

    runDetached(task);
}

QCoro::Task<> KeyedTaskPool::runDetached(TaskPtr task)
{
    std::any value;
    try {
        value = co_await task->run(task->abortSignal);
    } catch (...) {
        value.reset();
    }
    if (task->pool)
        task->pool->onTaskDone(task, std::move(value));
}

void KeyedTaskPool::onTaskDone(const TaskPtr &task, std::any value)
{
    if (task->finished || !task->started)
        return;
    --m_running;
    if (task->ranAsPriority)
        --m_runningPriority;
    task->finished = true;
    if (task->limitTimer) {
        task->limitTimer->stop();
        task->limitTimer->deleteLater();
        task->limitTimer = nullptr;
    }
    std::erase(m_started, task);
    const auto it = m_inFlight.constFind(task->key);
    if (it != m_inFlight.constEnd() && *it == task)
        m_inFlight.erase(it);

    const std::any outcome = task->abortSignal->isFired() ? std::any() : std::move(value);
    const auto waiters = task->waiters;
    for (const WaiterPtr &w : waiters)
        completeWaiter(w, outcome);
    task->waiters.clear();
    schedule();
}

void KeyedTaskPool::onWaiterCancelled(const TaskPtr &task, const WaiterPtr &waiter)
{
    const auto it = std::find(task->waiters.begin(), task->waiters.end(), waiter);
    if (it == task->waiters.end())
        return;
    task->waiters.erase(it);
    completeWaiter(waiter, {});
    if (!task->waiters.empty() || task->finished)
        return;

    const auto entry = m_inFlight.constFind(task->key);
    if (entry != m_inFlight.constEnd() && *entry == task)
        m_inFlight.erase(entry);
    if (!task->started) {
        removeFrom(m_priorityQueue, task);
        removeFrom(m_normalQueue, task);
        task->finished = true;
        return;
    }
    // Running: the key is free for new work at once; the run keeps its slot
    // until it ends or the limit passes, and its value goes to nobody.
    task->abortSignal->fire();
}

void KeyedTaskPool::removeFrom(std::deque<TaskPtr> &queue, const TaskPtr &task)
{
    const auto it = std::find(queue.begin(), queue.end(), task);
    if (it != queue.end())
        queue.erase(it);
}
