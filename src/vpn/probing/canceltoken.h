#pragma once

#include <QtGlobal>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

// A requester's handle for withdrawing work. One token is usually shared by
// every submission of one job (a probe pass, a latency test); cancelling it
// withdraws them all. Cancelled once, never cleared.
class CancelToken
{
public:
    using ListenerId = quint64;

    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    bool isCancelled() const { return m_cancelled; }
    // Runs every callback once, in registration order, over a copy of the
    // list (callbacks may add or remove callbacks); an exception from one is
    // swallowed and the next one runs. A second call does nothing.
    void cancel();
    // Registers a callback. On a cancelled token the callback runs at once
    // instead (its exception reaches the caller) and the id is 0.
    ListenerId addListener(std::function<void()> callback);
    // Removes a callback in constant time (a sweep registers and removes one
    // per server); an unknown id does nothing.
    void removeListener(ListenerId id);
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

private:
    struct Listener
    {
        ListenerId id;
        std::function<void()> callback;
    };
    using Listeners = std::list<Listener>;
    bool m_cancelled = false;
    ListenerId m_nextId = 1;
    Listeners m_listeners; // in registration order
    std::unordered_map<ListenerId, Listeners::iterator> m_byId;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
