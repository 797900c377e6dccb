#include "datehelpers.h"

#include "clock.h"

#include <QLoggingCategory>
#include <QSet>

#include "logcategories.h"

DateFormatError::DateFormatError(const QString &text)
    : ClientError(Kind::Format, QStringLiteral("Invalid date format: ") + text)
{
}

namespace DateHelpers {

namespace {

class Reader
{
public:
    explicit Reader(QStringView s) : m_s(s) {}
    bool atEnd() const { return m_pos >= m_s.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_s[m_pos]; }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Exactly n ASCII digits.
    std::optional<int> digits(int n)
    {
        if (m_pos + n > m_s.size())
            return std::nullopt;
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const QChar c = m_s[m_pos + i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            v = v * 10 + (c.unicode() - u'0');
        }
        m_pos += n;
        return v;
    }
    // One or more digits; the first six are kept as microseconds.
    std::optional<int> fraction()
    {
        int v = 0, count = 0;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9') {
            if (count < 6)
                v = v * 10 + (peek().unicode() - u'0');
            ++count;
            ++m_pos;
        }
        if (count == 0)
            return std::nullopt;
        for (int i = count; i < 6; ++i)
            v *= 10;
        return v;
    }

private:
    QStringView m_s;
    qsizetype m_pos = 0;
};

// "Z", "z" or a numeric offset ("+02:00", "+0200", "+02"), within a day.
// Absent when malformed; zero minutes and no zone when there is none.
std::optional<int> readZone(Reader &r, bool *zone)
{
    *zone = false;
    if (r.take(u'Z') || r.take(u'z')) {
        *zone = true;
        return 0;
    }
    if (r.peek() != u'+' && r.peek() != u'-')
        return 0;
    const int sign = r.take(u'-') ? -1 : (r.take(u'+'), 1);
    const auto oh = r.digits(2);
    if (!oh)
        return std::nullopt;
    int om = 0;
    const bool colon = r.take(u':');
    if (const auto m = r.digits(2))
        om = *m;
    else if (colon)
        return std::nullopt;
    if (*oh > 23 || om > 59)
        return std::nullopt;
    *zone = true;
    return sign * (*oh * 60 + om);
}

} // namespace

std::optional<UtcTime> parseIso8601(QStringView text, bool *hadZone)
{
    Reader r(text.trimmed());
    const bool negativeYear = r.take(u'-');
    if (!negativeYear)
        r.take(u'+');
    const auto year = r.digits(4);
    if (!year)
        return std::nullopt;
    const bool dashes = r.take(u'-');
    const auto month = r.digits(2);
    if (!month || (dashes && !r.take(u'-')))
        return std::nullopt;
    const auto day = r.digits(2);
    if (!day)
        return std::nullopt;
    const int y = negativeYear ? -*year : *year;

    int hour = 0, minute = 0, second = 0, micro = 0;
    if (r.take(u'T') || r.take(u't') || r.take(u' ')) {
        const auto h = r.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        const bool colons = r.take(u':');
        if (const auto m = r.digits(2)) {
            minute = *m;
            if ((colons && r.take(u':')) || (!colons && !r.atEnd() && r.peek().isDigit())) {
                const auto s = r.digits(2);
                if (!s)
                    return std::nullopt;
                second = *s;
                if (r.take(u'.') || r.take(u',')) {
                    const auto f = r.fraction();
                    if (!f)
                        return std::nullopt;
                    micro = *f;
                }
            }
        } else if (colons) {
            return std::nullopt;
        }
    }
    // A zone may follow a time or a bare date ("2099-12-31Z", "2099-12-31+02:00").
    bool zone = false;
    const auto offsetMinutes = readZone(r, &zone);
    if (!offsetMinutes || !r.atEnd())
        return std::nullopt;

    // 24:00 is the end of the day, the same instant as 00:00 of the next.
    const bool endOfDay = hour == 24;
    if (endOfDay && (minute != 0 || second != 0 || micro != 0))
        return std::nullopt;
    // Second 60 is a leap second: it reads as the second after it.
    const bool leapSecond = second == 60;
    auto t = UtcTime::fromValidUtcFields(y, *month, *day, endOfDay ? 0 : hour, minute, leapSecond ? 59 : second,
                                         micro);
    if (!t)
        return std::nullopt;
    *t = *t + std::chrono::hours(endOfDay ? 24 : 0) - std::chrono::minutes(*offsetMinutes);
    if (leapSecond) {
        // Only the last second of a UTC day can have one (23:59:60Z, or
        // 01:59:60+02:00 on the next day's date).
        using namespace std::chrono;
        const auto wholeSeconds = floor<seconds>(microseconds(t->microsecondsSinceEpoch() - micro));
        if ((wholeSeconds.count() % 86400 + 86400) % 86400 != 86399)
            return std::nullopt;
        *t = *t + seconds(1);
    }
    if (hadZone)
        *hadZone = zone;
    return t;
}

UtcTime nowUtc()
{
    return Clock::instance().wallNow();
}

UtcTime parseServerTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return nowUtc();
    // A text without a designator is UTC, which is what parseIso8601 gives
    // for it; one with "Z", "z" or an offset names its own instant.
    if (const auto t = parseIso8601(*text))
        return *t;
    throw DateFormatError(*text);
}

std::optional<UtcTime> tryParseServerTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return parseIso8601(*text);
}

bool isExpiredAt(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (const auto t = parseIso8601(text))
        return nowUtc() > *t;
    // Logged once per text: expiry checks run on timers.
    static QSet<QString> logged;
    constexpr qsizetype kMaxLogged = 64;
    constexpr qsizetype kMaxShown = 80;
    if (!logged.contains(text) && logged.size() < kMaxLogged) {
        logged.insert(text);
        qCWarning(lcFoundation).noquote() << QStringLiteral("unreadable server time \"%1\", treated as expired")
                                            .arg(text.left(kMaxShown));
    }
    return true;
}

std::chrono::microseconds timeSince(const UtcTime &t)
{
    return nowUtc() - t;
}

std::optional<UtcTime> parseAsUtc(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (dt.timeSpec() == Qt::LocalTime) {
            // A zone-less value names its fields in UTC, not in local time,
            // so a time the local zone skips (a daylight-saving gap, where
            // the date-time itself reads as invalid) is read like any other.
            const QDate d = dt.date();
            const QTime tm = dt.time();
            if (!d.isValid() || !tm.isValid())
                return std::nullopt;
            // QDate has no year 0: its year -1 is the calendar's year 0.
            return UtcTime::fromValidUtcFields(d.year() < 0 ? d.year() + 1 : d.year(), d.month(), d.day(),
                                               tm.hour(), tm.minute(), tm.second(), tm.msec() * 1000);
        }
        return UtcTime::fromDateTime(dt);
    }
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return parseIso8601(text);
}

} // namespace DateHelpers
