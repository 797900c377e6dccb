/*
 * Builds the envelopes that route handlers return and reads the members of request bodies without
 * throwing on a wrong type. Missing or mistyped input comes back as an empty object, an empty
 * string or no value, so a handler decides itself whether that is a refusal.
 */
#include "peeranswers.h"

#include "datehelpers.h"
#include "peerpaths.h"
#include "recordjson.h"

#include <QUrl>

namespace PeerAnswers {

PeerResponse ok(const Json &data, const QString &message)
{
    return PeerResponse::envelope(0, message, data);
}

PeerResponse refusal(qint64 code, const QString &message)
{
    // Code 404 is sent with HTTP status 404, while a code such as 1001 travels in an envelope with
    // HTTP status 200.
    return PeerResponse::envelope(code, message, nullptr, code >= 400 && code < 600 ? static_cast<int>(code) : 200);
}

PeerResponse unauthorized()
{
    return refusal(401, QStringLiteral("Unauthorized"));
}

Json bodyOf(const PeerRequest &request)
{
    const auto body = JsonText::parse(request.body);
    return body && body->is_object() ? *body : Json::object();
}

std::optional<QString> text(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> givenText(const Json &body, const char *key)
{
    const auto v = text(body, key);
    return v && !v->isEmpty() ? v : std::nullopt;
}

std::optional<qint64> integer(const Json &body, const char *key)
{
    const auto it = body.find(key);
    // A number written with a fraction, such as 5.0, does not count as an integer.
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::string nowText()
{
    return RecordJson::formatTime(DateHelpers::nowUtc()).toStdString();
}

std::string nowWithoutZone()
{
    const UtcTime now = DateHelpers::nowUtc();
    const QString written = RecordJson::formatTime(now); // ...:SS.mmm[uuu]Z
    const QString seconds = written.left(written.indexOf(QLatin1Char('.')));
    // The double modulo keeps the fraction in 0 to 999999 for times before the epoch too: -1
    // becomes 999999. With 250000 microseconds the text ends in ".250000123", the last three
    // digits being fixed.
    const qint64 micros = ((now.microsecondsSinceEpoch() % 1'000'000) + 1'000'000) % 1'000'000;
    return (seconds + QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0')) + QStringLiteral("123")).toStdString();
}

QString segment(const PeerRequest &request, int index)
{
    // Splits before decoding, so an encoded slash stays inside its segment: in "/v1/items/a%2Fb"
    // segment 1 is "a/b". The index must not be negative.
    const QStringList parts = PeerPaths::stripBase(request.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return index < parts.size() ? QUrl::fromPercentEncoding(parts[index].toUtf8()) : QString();
}

} // namespace PeerAnswers
