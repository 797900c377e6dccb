#pragma once

#include "deviceinfosource.h"

// The platform's device information.
// Windows: the registry (product name, display version and build under
// SOFTWARE\Microsoft\Windows NT\CurrentVersion, the machine id under
// SOFTWARE\Microsoft\SQMClient); the computer name is not used.
// Linux: the OS release's name and version, and an id derived from the
// machine id for this application (the machine id itself is not handed out).
class PlatformDeviceInfoSource final : public DeviceInfoSource
{
public:
    // `root` lets tests point the Linux reader at a directory of their own.
    explicit PlatformDeviceInfoSource(QString root = QStringLiteral("/"));
    std::optional<PlatformDeviceInfo> read() const override;

private:
    QString m_root;
};
