#pragma once

#include <QCoro/QCoroTask>

#include <functional>

// The core's permission, asked for before anything else starts: a check, a
// request when it is missing, a second check after a granted request, and
// last whether elevation (UAC) is switched on. Only a granted request whose
// second check is still false on a system with UAC on ends the start; a
// refused or failed request starts the program without the permission
// (connecting asks again later).
struct PermissionCalls
{
    std::function<QCoro::Task<bool>()> checkPermission;   // false when unanswered or failed
    std::function<QCoro::Task<bool>()> requestPermission; // false when unanswered or failed
    std::function<QCoro::Task<bool>()> isUacEnabled;      // true when unanswered or failed
};

// True to go on starting; false to end without a window.
QCoro::Task<bool> ensureCorePermission(PermissionCalls calls);
