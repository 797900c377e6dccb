#include "canceltoken.h"

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    const std::vector<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners) {
        try {
            listener.callback();
        } catch (...) {
        }
    }
    m_listeners.clear();
}

CancelToken::ListenerId CancelToken::addListener(std::function<void()> callback)
{
    if (m_cancelled) {
        callback();
        return 0;
    }
    const ListenerId id = m_nextId++;
    m_listeners.push_back({id, std::move(callback)});
    return id;
}

void CancelToken::removeListener(ListenerId id)
{
    const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                 [id](const Listener &l) { return l.id == id; });
    if (it != m_listeners.end())
        m_listeners.erase(it);
}
