/*
 * Converts between calendar fields, QDateTime and a signed count of microseconds since 1970 in
 * UTC. fromDateTime hands its fields to fromValidUtcFields, which checks them before it calls the
 * unchecked fromUtcFields. The way back goes through milliseconds, and toIsoString adds the
 * microseconds that QDateTime cannot hold.
 */
#include "utctime.h"

UtcTime UtcTime::fromUtcFields(int year, int month, int day, int hour, int minute, int second,
                               int microsecond)
{
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / static_cast<unsigned>(month) / static_cast<unsigned>(day)};
    const microseconds since = date.time_since_epoch() + hours{hour} + minutes{minute} + seconds{second}
        + microseconds{microsecond};
    return UtcTime(since.count());
}

std::optional<UtcTime> UtcTime::fromValidUtcFields(int year, int month, int day, int hour, int minute, int second,
                                                   int microsecond)
{
    // Ranges are checked on the plain ints first, because chrono's month and day hold only small
    // unsigned values and a large number could turn into a valid-looking one.
    if (year < MinYear || year > MaxYear || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // Catches days the month lacks, such as 31 April or 29 February 2023.
    if (!date.ok())
        return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0
        || microsecond > 999'999)
        return std::nullopt;
    return fromUtcFields(year, month, day, hour, minute, second, microsecond);
}

std::optional<UtcTime> UtcTime::fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return std::nullopt;
    // Checked on the UTC calendar fields: milliseconds of a far year would
    // overflow the microsecond count.
    const QDateTime utc = dt.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // QDate has no year 0: its year -1 is the calendar's year 0.
    const int year = d.year() < 0 ? d.year() + 1 : d.year();
    return fromValidUtcFields(year, d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

QDateTime UtcTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::UTC);
}

QString UtcTime::toIsoString() const
{
    // Adding a million keeps the remainder positive before 1970, in step with the floor division
    // of millisecondsSinceEpoch(). For a count of -1 it gives 999999 and the date-time is
    // 1969-12-31T23:59:59, so the text ends in 59.999999Z.
    const std::int64_t micros = (m_us % 1'000'000 + 1'000'000) % 1'000'000;
    const QDateTime dt = toDateTime();
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}
