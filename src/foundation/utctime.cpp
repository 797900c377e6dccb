#include "utctime.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

UtcTime UtcTime::fromUtcFields(int year, int month, int day, int hour, int minute, int second,
                               int microsecond)
{
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
    return UtcTime(secs * 1'000'000 + microsecond);
}

UtcTime UtcTime::fromDateTime(const QDateTime &dt)
{
    return UtcTime::fromMilliseconds(dt.toMSecsSinceEpoch());
}

QDateTime UtcTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::UTC);
}

QString UtcTime::toIsoString() const
{
    const std::int64_t micros = (m_us % 1'000'000 + 1'000'000) % 1'000'000;
    const QDateTime dt = toDateTime();
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}
