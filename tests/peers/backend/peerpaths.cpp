/*
 * Brings paths, hosts and keys to one spelling, so that lookups can compare plain strings.
 */
#include "peerpaths.h"

#include <QStringList>

namespace PeerPaths {

QString stripBase(const QString &path)
{
    if (path == QLatin1String("/v1"))
        return QStringLiteral("/");
    // The trailing slash keeps "/v10/items" whole, while "/v1/items" becomes "/items".
    if (path.startsWith(QLatin1String("/v1/")))
        return path.mid(3);
    return path;
}

QString hostOnly(QString hostPort)
{
    hostPort = hostPort.trimmed().toLower();
    // Brackets hold an IPv6 address, whose own colons must not be taken for the port: "[::1]:443"
    // gives "::1".
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype end = hostPort.indexOf(QLatin1Char(']'));
        return end > 0 ? hostPort.mid(1, end - 1) : hostPort;
    }
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? hostPort.left(colon) : hostPort;
}

QString normalisedKey(const QString &key)
{
    // Two words are a key for every host, three name the host first: "A.test get /v1/x" becomes
    // "a.test GET /x".
    const QStringList parts = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[1].startsWith(QLatin1Char('/')))
        return parts[0].toUpper() + QLatin1Char(' ') + stripBase(parts[1]);
    if (parts.size() == 3 && parts[2].startsWith(QLatin1Char('/')))
        return parts[0].toLower() + QLatin1Char(' ') + parts[1].toUpper() + QLatin1Char(' ') + stripBase(parts[2]);
    return QString();
}

} // namespace PeerPaths
