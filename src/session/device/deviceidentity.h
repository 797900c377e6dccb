#pragma once

#include "deviceinfosource.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

// The device every sign-in, registration, reset and deletion is tied to.
struct DeviceIdentity
{
    QString name;   // the product name ("Windows 11 Pro")
    QString serial; // the machine id without braces
    QString system; // "windows 24H2"

    // {"name", "serial", "system"}
    QVariantMap toMap() const;
    // What stands in when the platform cannot be read.
    static DeviceIdentity fallback();

    bool operator==(const DeviceIdentity &) const = default;
};

// Built from the source's information; never fails (the fallback stands in).
DeviceIdentity deviceIdentityFrom(const DeviceInfoSource &source);
// The identity of this machine, read anew on every call.
QCoro::Task<DeviceIdentity> getDeviceIdentity();
