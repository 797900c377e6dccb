/*
 * Implements the time readers and JSON writers the records share. Readers fetch a member's text,
 * parse it as a server time and check that the writers can express the result; the strict ones
 * then throw a ClientError, while the optional ones give none. In the other direction, splitDays
 * cuts an instant into days and a remainder, and civilFromDays turns the days into a date for both
 * formatTime and civilDate.
 */
#include "recordjson.h"

#include "datehelpers.h"

#include <cstdint>

namespace RecordJson {

namespace {

[[noreturn]] void badTime(const char *key)
{
    // The text itself stays out of the error: errors reach logs.
    throw ClientError(ClientError::Kind::Format,
                      QStringLiteral("Invalid date format (member \"%1\")").arg(QString::fromUtf8(key)));
}

// The writers give four-digit years (with a sign before the era); an offset
// can push a time named in year 9999 past that, and such a time would not
// read back from what the record writes.
bool writable(const UtcTime &t)
{
    constexpr std::int64_t first = -377'705'116'800'000'000LL; // -9999-01-01T00:00:00Z
    constexpr std::int64_t end = 253'402'300'800'000'000LL;    // 10000-01-01T00:00:00Z
    return t.microsecondsSinceEpoch() >= first && t.microsecondsSinceEpoch() < end;
}

// Turns the parser's DateFormatError into a ClientError, the type that callers such as
// Order::tryFromJson catch.
UtcTime parsedOrFormatError(const QString &text, const char *key)
{
    UtcTime t;
    try {
        t = DateHelpers::parseServerTime(text);
    } catch (const DateFormatError &) {
        badTime(key);
    }
    // A text can parse and still be refused: 9999-12-31T23:00:00-05:00 is 04:00 UTC on the first
    // day of year 10000.
    if (!writable(t))
        badTime(key);
    return t;
}

std::optional<UtcTime> writableOrNone(std::optional<UtcTime> t)
{
    return t && writable(*t) ? t : std::nullopt;
}

// Civil date of a day count since 1970-01-01 (Howard Hinnant's algorithm).
void civilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths follow one formula. For 1970-01-01, z becomes 719468, era 4, doe 135080, yoe 369,
    // doy 306 and mp 10, which gives day 1, month 1, year 369 + 1600 + 1.
    z += 719468;
    // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
    // for negative z, which keeps doe within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a March-based year, so they belong to the next calendar year.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

QString yearText(std::int64_t year)
{
    // Four digits for 0..9999, a sign and six digits beyond.
    if (year >= 0 && year <= 9999)
        return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    // Years -9999 to -1 take four digits after the sign, other years outside 0 to 9999 take six:
    // -5 gives "-0005" and 12000 gives "+012000".
    const QString digits = QStringLiteral("%1").arg(year < 0 ? -year : year, year < 0 && year > -10000 ? 4 : 6, 10,
                                                    QLatin1Char('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

QString twoDigits(unsigned v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

UtcTime serverTime(const Json &object, const char *key)
{
    return parsedOrFormatError(text(object, key), key);
}

UtcTime stringTime(const Json &object, const char *key)
{
    return parsedOrFormatError(JsonRead::string(object, key), key);
}

std::optional<UtcTime> optStringTime(const Json &object, const char *key)
{
    return writableOrNone(DateHelpers::tryParseServerTime(JsonRead::optString(object, key)));
}

std::optional<UtcTime> optTextTime(const Json &object, const char *key)
{
    return tryTime(optText(object, key));
}

std::optional<UtcTime> tryTime(const std::optional<QString> &text)
{
    return writableOrNone(DateHelpers::tryParseServerTime(text));
}

void refuse(const QString &message)
{
    throw ClientError(ClientError::Kind::Other, message);
}

// Keeps the member in the output as null, whereas putIfPresent leaves it out.
Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(utf8(*text)) : Json(nullptr);
}

Json textArray(const QStringList &list)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(utf8(s));
    return out;
}

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

// Whole days since the epoch and the microseconds into the last one.
std::pair<std::int64_t, std::int64_t> splitDays(const UtcTime &time)
{
    const std::int64_t us = time.microsecondsSinceEpoch();
    std::int64_t days = us / kMicrosPerDay;
    std::int64_t rest = us % kMicrosPerDay;
    // C++ division rounds toward zero, so an instant before 1970 leaves a negative rest. One
    // microsecond before the epoch becomes day -1 with 86,399,999,999 µs, which is 23:59:59.999999
    // on 1969-12-31.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    return {days, rest};
}

} // namespace

CivilDate civilDate(const UtcTime &time)
{
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(splitDays(time).first, year, month, day);
    return {year, static_cast<int>(month), static_cast<int>(day)};
}

QString formatTime(const UtcTime &time)
{
    const auto [days, rest] = splitDays(time);
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // A rest of 36,061,500,250 µs gives second 36061 and 500250 µs, written as 10:01:01.500250.
    const auto secondsOfDay = static_cast<unsigned>(rest / 1'000'000);
    const auto micros = static_cast<unsigned>(rest % 1'000'000);
    QString out = yearText(year) + QLatin1Char('-') + twoDigits(month) + QLatin1Char('-') + twoDigits(day)
        + QLatin1Char('T') + twoDigits(secondsOfDay / 3600) + QLatin1Char(':') + twoDigits(secondsOfDay / 60 % 60)
        + QLatin1Char(':') + twoDigits(secondsOfDay % 60) + QLatin1Char('.')
        + QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    if (micros % 1000 != 0)
        out += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return out + QLatin1Char('Z');
}

void putIfPresent(Json &out, const char *key, const std::optional<QString> &value)
{
    if (value)
        out[key] = utf8(*value);
}

} // namespace RecordJson
