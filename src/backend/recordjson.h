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
// The string, integer, real and boolean kinds are JsonRead's readers.
//
// Writers never fail: integers are written as JSON integers, reals as JSON
// reals (30 days as 30.0), times as ISO 8601 UTC texts with milliseconds.
namespace RecordJson {

// ---- reading ----------------------------------------------------------------

// The text form of any value: a string as it is, a number as written (12,
// 1.5, 30.0), true or false, "null", other values as compact JSON.
QString textForm(const Json &value);

// "text": any value in its text form.
std::optional<QString> optText(const Json &object, const char *key);
QString text(const Json &object, const char *key, const QString &fallback = QString());

// "whole number": any number, its fraction dropped. A number outside the
// 64-bit range is a type error.
std::optional<qint64> optWholeNumber(const Json &object, const char *key);

// "object": must be an object when present; null when missing.
const Json *optObject(const Json &object, const char *key);

// A list whose elements are taken in their text form; any other value gives
// an empty list.
QStringList textList(const Json &object, const char *key);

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
