/*
 * Turns the platform's raw machine information into the name, serial and system strings of a
 * device identity. getDeviceIdentity passes the source in use to deviceIdentityFrom, which logs an
 * exception and answers with the fixed fallback when there is no information.
 */
#include "clienterror.h"
#include "deviceidentity.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "logcategories.h"

namespace {

// Windows 11 still reports a product name of "Windows 10 ..."; its builds
// start at 22000.
constexpr int kFirstWindows11Build = 22000;

} // namespace

QVariantMap DeviceIdentity::toMap() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("serial"), serial}, {QStringLiteral("system"), system}};
}

DeviceIdentity DeviceIdentity::fallback()
{
    return {QStringLiteral("Unknown Device"), QStringLiteral("unknown"), QStringLiteral("unknown")};
}

DeviceIdentity deviceIdentityFrom(const DeviceInfoSource &source)
{
    std::optional<PlatformDeviceInfo> info;
    try {
        info = source.read();
    } catch (const std::exception &e) {
        qCWarning(lcSession).noquote() << "Device information unreadable:" << ClientError::describe(e);
    } catch (...) {
        qCWarning(lcSession).noquote() << "Device information unreadable";
    }
    if (!info)
        return DeviceIdentity::fallback();
    DeviceIdentity id;
    id.name = info->productName;
    // Build 22631 with "Windows 10 Pro" gives "Windows 11 Pro"; a source that leaves the build at
    // 0 keeps its name as read.
    if (info->buildNumber >= kFirstWindows11Build)
        id.name.replace(QLatin1String("10"), QLatin1String("11"));
    static const QRegularExpression braces(QStringLiteral("[{}]"));
    // Only the braces go; hyphens and letter case stay.
    id.serial = QString(info->machineId).remove(braces);
    id.system = info->systemName + QLatin1Char(' ') + info->displayVersion;
    return id;
}

QCoro::Task<DeviceIdentity> getDeviceIdentity()
{
    co_return deviceIdentityFrom(DeviceInfoSource::instance());
}
