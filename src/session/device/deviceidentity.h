#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

// What the platform tells about the machine a sign-in comes from.
struct PlatformDeviceInfo
{
    QString productName;    // "Windows 10 Pro"
    QString displayVersion; // the release label, "24H2"
    int buildNumber = 0;    // 22631
    QString machineId;      // "{6F1E...}"
    QString systemName = QStringLiteral("windows");
};

// Reads the platform's device information. Absent (or an exception) when it
// cannot be read.
class DeviceInfoSource
{
public:
    virtual ~DeviceInfoSource() = default;
    virtual std::optional<PlatformDeviceInfo> read() const = 0;

    // The platform's own source, unless a test installed another.
    static const DeviceInfoSource &instance();
    // nullptr restores the platform's source. The caller keeps ownership.
    static void setInstance(const DeviceInfoSource *source);
};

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
