/*
 * Keeps callbacks in a list for their order and in a map from id to list position, so a removal
 * needs no search; the two are changed together.
 */
#include "canceltoken.h"

#include <vector>

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    // Set before the callbacks run: one that calls cancel() again returns at once, and one that
    // adds a listener has it run immediately.
    m_cancelled = true;
    const std::vector<Listener> listeners(m_listeners.begin(), m_listeners.end());
    for (const Listener &listener : listeners) {
        try {
            listener.callback();
        } catch (...) {
        }
    }
    m_listeners.clear();
    m_byId.clear();
}

CancelToken::ListenerId CancelToken::addListener(std::function<void()> callback)
{
    if (m_cancelled) {
        callback();
        return 0;
    }
    const ListenerId id = m_nextId++;
    m_listeners.push_back({id, std::move(callback)});
    m_byId.emplace(id, std::prev(m_listeners.end()));
    return id;
}

void CancelToken::removeListener(ListenerId id)
{
    const auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    m_listeners.erase(it->second);
    m_byId.erase(it);
}
