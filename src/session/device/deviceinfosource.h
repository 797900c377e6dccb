#pragma once

#include <QString>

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

// The platform's own source, made on first use and kept for the life of the
// program. The platform's reader defines it (platformdeviceinfo_linux.cpp,
// platformdeviceinfo_windows.cpp), so this header needs nothing of it.
const DeviceInfoSource &platformDeviceInfoSource();
