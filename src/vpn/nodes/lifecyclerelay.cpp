/*
 * Forwards each application state unfiltered to the stored callback, which must not be empty.
 */
#include "lifecyclerelay.h"

LifecycleRelay::LifecycleRelay(std::function<void(Qt::ApplicationState)> callback) : m_callback(std::move(callback)) {}

void LifecycleRelay::onStateChanged(Qt::ApplicationState state)
{
    m_callback(state);
}

#include "moc_lifecyclerelay.cpp"
