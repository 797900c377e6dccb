#pragma once

#include "json.h"
#include "utctime.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The reading kinds and writing rules that every backend record shares.
//
// Readers take one member of a decoded object; a member counts as missing
// when it is absent or null, and missing gives the field's default. A fault
// raises ClientError, which the request pipeline turns into a failed answer:
//   Type   a value of the wrong JSON type ("Unexpected error: TypeError: ...");
//   Format a time text that does not parse ("Invalid response format from
//          server");
//   Other  a reader's own refusal ("Unexpected error: Exception: ...").
// Every member reader is JsonRead's; the time kinds are added here.
//
// Writers never fail: integers are written as JSON integers, reals as JSON
// reals (30 days as 30.0), times as ISO 8601 UTC texts with milliseconds.
namespace RecordJson {

// ---- reading ----------------------------------------------------------------

// The lenient kinds are the foundation's readers.
using JsonRead::optObject;
using JsonRead::optText;
using JsonRead::optWholeNumber;
using JsonRead::text;
using JsonRead::textForm;
using JsonRead::textList;

// "server time": the value's text form through the one server-time parser
// (a text without a zone is UTC). Missing or empty: now. Unparsable: Format.
UtcTime serverTime(const Json &object, const char *key);
// A time that must be a JSON string, read by the same parser. Missing or
// empty: now. Another type: Type. Unparsable: Format.
UtcTime stringTime(const Json &object, const char *key);
// A time that must be a JSON string when present. Missing or unparsable:
// none.
std::optional<UtcTime> optStringTime(const Json &object, const char *key);
// The value's text form as a time. Missing, empty or unparsable: none.
std::optional<UtcTime> optTextTime(const Json &object, const char *key);
// A text read as a server time; none when missing, empty, unparsable, or
// outside the years the writers give.
std::optional<UtcTime> tryTime(const std::optional<QString> &text);

// A reader's own refusal: ClientError(Other) with this text.
[[noreturn]] void refuse(const QString &message);

// ---- writing ----------------------------------------------------------------

inline std::string utf8(const QString &text)
{
    return text.toStdString();
}
// null for none.
Json textOrNull(const std::optional<QString> &text);
Json textArray(const QStringList &list);
// "2024-05-01T10:00:00.000Z"; the three microsecond digits follow the
// milliseconds when they are not zero ("...00.000123Z").
QString formatTime(const UtcTime &time);
inline Json timeValue(const UtcTime &time)
{
    return utf8(formatTime(time));
}
// The UTC calendar date of an instant.
struct CivilDate
{
    qint64 year = 1970;
    int month = 1;
    int day = 1;
};
CivilDate civilDate(const UtcTime &time);
// Writes the member only when the value is present.
void putIfPresent(Json &out, const char *key, const std::optional<QString> &value);

} // namespace RecordJson
