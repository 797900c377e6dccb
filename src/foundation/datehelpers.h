#pragma once

#include "clienterror.h"
#include "utctime.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

// Raised by parseServerTime for a text that is not an ISO 8601 time: a format
// error ("FormatException: Invalid date format: ..."), which record readers
// report as a badly formatted answer.
class DateFormatError : public ClientError
{
public:
    explicit DateFormatError(const QString &text);
};

// Reading the backend's time stamps. The backend writes ISO 8601 in UTC,
// often without a zone designator; a text without one is read as UTC, a text
// with "Z", "z" or a numeric offset is read as the instant it names.
namespace DateHelpers {

UtcTime nowUtc();

// Empty or absent: the current time. Throws DateFormatError otherwise when the
// text does not parse.
UtcTime parseServerTime(const std::optional<QString> &text);
// Empty, absent or unparsable: absent.
std::optional<UtcTime> tryParseServerTime(const std::optional<QString> &text);
// Empty: true. Otherwise whether now is strictly after the time; an
// unparsable text counts as expired, and is logged the first time.
bool isExpiredAt(const QString &text);
// now - t (negative for a time in the future).
std::chrono::microseconds timeSince(const UtcTime &t);
// Any value's text form read as a time, zone-less texts as UTC; absent on
// anything else. A date-time value without a zone is read by its fields as
// UTC, also when the local zone skips that time; one outside the years of
// UtcTime is absent.
std::optional<UtcTime> parseAsUtc(const QVariant &value);

// The ISO 8601 reader behind the helpers: date, optional time (separated by
// "T", "t" or a blank) with optional fraction (kept to the microsecond), and
// an optional zone after either ("2099-12-31Z" is midnight UTC). "24:00" is
// the end of the day (00:00 of the next); second 60, a leap second, reads as
// the second after it and exists only at the end of a UTC day. `hadZone`
// tells whether a designator was present.
std::optional<UtcTime> parseIso8601(QStringView text, bool *hadZone = nullptr);

} // namespace DateHelpers
