#pragma once

#include "resultmap.h"

#include <QCoro/QCoroTask>

#include <functional>

// What the start-up sequence asks of the session that owns it: the steps the
// session runs itself, between and after the client's discovery and
// bootstrap. ApiService hands its own in; a sequence never sees the service.
struct StartupSteps
{
    // Opens the storage when nothing opened it yet.
    std::function<void()> ensureInitialized;
    // Gives the client the session's current access value.
    std::function<void()> pushToken;
    // The session check, once an endpoint is settled.
    std::function<QCoro::Task<ResultMap>(bool quick)> refreshSession;
};
