#include "startuppermission.h"

#include <QDebug>

QCoro::Task<bool> ensureCorePermission(PermissionCalls calls)
{
    if (co_await calls.checkPermission())
        co_return true;
    if (!co_await calls.requestPermission()) {
        qInfo().noquote() << "[App] the core's permission was not granted; starting without it";
        co_return true;
    }
    if (co_await calls.checkPermission())
        co_return true;
    if (co_await calls.isUacEnabled()) {
        qInfo().noquote() << "[App] the core still lacks its permission and elevation is required; not starting";
        co_return false;
    }
    co_return true;
}
