#pragma once

#include <functional>
#include <memory>
#include <vector>

// The pool's signal to a running task that it must stop: nobody waits for
// its value any more, or it ran out of time. A task registers its clean-up
// here before it opens anything.
class TaskAbortSignal
{
public:
    bool isFired() const { return m_fired; }
    // Runs `callback` when the signal fires; at once (exceptions swallowed)
    // when it already has.
    void onAbort(std::function<void()> callback);
    // Used by the pool: fires once, over a copy of the callbacks, swallowing
    // their exceptions.
    void fire();

private:
    bool m_fired = false;
    std::vector<std::function<void()>> m_listeners;
};

using AbortSignalPtr = std::shared_ptr<TaskAbortSignal>;
