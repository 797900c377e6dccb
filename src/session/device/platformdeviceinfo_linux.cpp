#include "platformdeviceinfo.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUuid>

namespace {

// Fixed for this application: the id it hands out is the machine id's HMAC
// over this value, so no other program can link the two.
constexpr QByteArrayView kApplicationId = "tessary.lumvaren.device-serial.v1";
constexpr qsizetype kMaxFileBytes = 64 * 1024;

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kMaxFileBytes);
}

// The 128-bit machine id as 32 lower-case hex digits, or empty.
QByteArray machineIdUnder(const QDir &root)
{
    for (const char *path : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
        const QByteArray id = readSmallFile(root.filePath(QString::fromLatin1(path))).trimmed().toLower();
        if (id.size() == 32 && QByteArray::fromHex(id).toHex() == id)
            return id;
    }
    return {};
}

// The value of KEY=value or KEY="value" in an os-release file.
QString osReleaseValue(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith(key + '='))
            continue;
        QByteArray value = line.mid(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

} // namespace

const DeviceInfoSource &platformDeviceInfoSource()
{
    static const PlatformDeviceInfoSource platform;
    return platform;
}

PlatformDeviceInfoSource::PlatformDeviceInfoSource(QString root) : m_root(std::move(root)) {}

std::optional<PlatformDeviceInfo> PlatformDeviceInfoSource::read() const
{
    const QDir root(m_root);
    const QByteArray machineId = machineIdUnder(root);
    if (machineId.isEmpty())
        return std::nullopt;
    QByteArray osRelease = readSmallFile(root.filePath(QStringLiteral("etc/os-release")));
    if (osRelease.isEmpty())
        osRelease = readSmallFile(root.filePath(QStringLiteral("usr/lib/os-release")));

    // A version-4 UUID from the first 16 bytes of the HMAC.
    QByteArray bytes = QMessageAuthenticationCode::hash(kApplicationId.toByteArray(), QByteArray::fromHex(machineId),
                                                        QCryptographicHash::Sha256)
                           .left(16);
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);

    PlatformDeviceInfo info;
    info.productName = osReleaseValue(osRelease, "PRETTY_NAME");
    if (info.productName.isEmpty())
        info.productName = QStringLiteral("Linux");
    info.displayVersion = osReleaseValue(osRelease, "VERSION_ID");
    info.machineId = QUuid::fromRfc4122(bytes).toString(QUuid::WithBraces).toUpper();
    info.systemName = QStringLiteral("linux");
    return info;
}
