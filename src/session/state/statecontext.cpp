/*
 * Answers tunnel questions through the linked adapter, with a null link read as stopped; the
 * status text tests started before running because running covers both.
 */
#include "statecontext.h"

#include "tunnellink.h"

bool StateContext::tunnelRunning() const
{
    return tunnel && tunnel->tunnelRunning();
}

bool StateContext::tunnelStarted() const
{
    return tunnel && tunnel->tunnelStarted();
}

QString StateContext::tunnelStatusText() const
{
    if (tunnelStarted())
        return QStringLiteral("STARTED");
    return tunnelRunning() ? QStringLiteral("STARTING") : QStringLiteral("STOPPED");
}
