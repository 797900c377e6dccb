#include "taskabortsignal.h"

void TaskAbortSignal::onAbort(std::function<void()> callback)
{
    if (m_fired) {
        try {
            callback();
        } catch (...) {
        }
        return;
    }
    m_listeners.push_back(std::move(callback));
}

void TaskAbortSignal::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    const auto listeners = m_listeners;
    for (const auto &callback : listeners) {
        try {
            callback();
        } catch (...) {
        }
