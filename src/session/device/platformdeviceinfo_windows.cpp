/*
 * Reads the product name, release, build and machine id from the registry through QSettings; the
 * root path given to the constructor plays no part in the read.
 */
#include "platformdeviceinfo.h"

#include <QSettings>

const DeviceInfoSource &platformDeviceInfoSource()
{
    static const PlatformDeviceInfoSource platform;
    return platform;
}

PlatformDeviceInfoSource::PlatformDeviceInfoSource(QString root) : m_root(std::move(root)) {}

std::optional<PlatformDeviceInfo> PlatformDeviceInfoSource::read() const
{
    const QSettings version(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                            QSettings::NativeFormat);
    const QSettings sqm(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
    const QVariant product = version.value(QStringLiteral("ProductName"));
    const QVariant machineId = sqm.value(QStringLiteral("MachineId"));
    // Name and id are required; a missing release or build only gives an empty string or 0.
    if (!product.isValid() || !machineId.isValid())
        return std::nullopt;
    PlatformDeviceInfo info;
    info.productName = product.toString();
    info.displayVersion = version.value(QStringLiteral("DisplayVersion")).toString();
    // toInt gives 0 for missing or non-numeric text, which is below the Windows 11 threshold.
    info.buildNumber = version.value(QStringLiteral("CurrentBuildNumber")).toString().toInt();
    info.machineId = machineId.toString();
    info.systemName = QStringLiteral("windows");
    return info;
}
