/*
 * Builds request paths from outside values: join() appends what segment() has checked and encoded,
 * and tryJoin() turns a refusal into nullopt.
 */
#include "apipath.h"

#include "json.h"

#include <QUrl>

namespace ApiPath {

QString segment(const QString &value)
{
    // Dots are unreserved, so encoding would leave "." and ".." unchanged as path steps.
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw ClientError(ClientError::Kind::Format, QStringLiteral("Invalid path segment"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString join(const QString &prefix, const QString &value)
{
    return prefix + QLatin1Char('/') + segment(value);
}

std::optional<QString> tryJoin(const QString &prefix, const QString &value)
{
    try {
        return join(prefix, value);
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

} // namespace ApiPath
