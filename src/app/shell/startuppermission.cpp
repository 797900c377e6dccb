#include "startuppermission.h"

#include <QDebug>

// Each answer is awaited into a named value first: GCC 12 mishandles a task
// temporary awaited inside a condition when the task really suspends.
QCoro::Task<bool> ensureCorePermission(PermissionCalls calls)
{
    const bool present = co_await calls.checkPermission();
    if (present)
        co_return true;
    const bool granted = co_await calls.requestPermission();
    if (!granted) {
        qInfo().noquote() << "[App] the core's permission was not granted; starting without it";
        co_return true;
    }
    const bool presentNow = co_await calls.checkPermission();
    if (presentNow)
        co_return true;
    const bool uac = co_await calls.isUacEnabled();
    if (uac) {
        qInfo().noquote() << "[App] the core still lacks its permission and elevation is required; not starting";
        co_return false;
    }
    co_return true;
}
