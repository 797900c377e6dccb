#include "datehelpers.h"

#include "clock.h"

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

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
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
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(y, *month))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, micro = 0;
    int offsetMinutes = 0;
    bool zone = false;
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
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;

        if (r.take(u'Z') || r.take(u'z')) {
            zone = true;
        } else if (r.peek() == u'+' || r.peek() == u'-') {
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
            offsetMinutes = sign * (*oh * 60 + om);
            zone = true;
        }
    }
    if (!r.atEnd())
        return std::nullopt;
    if (hadZone)
        *hadZone = zone;
    return UtcTime::fromUtcFields(y, *month, *day, hour, minute, second, micro)
        - std::chrono::minutes(offsetMinutes);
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
    const auto t = parseIso8601(text);
    return !t || nowUtc() > *t;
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
        if (!dt.isValid())
            return std::nullopt;
        if (dt.timeSpec() == Qt::LocalTime) {
            // a zone-less value means UTC, not local time
            const QDate d = dt.date();
            const QTime tm = dt.time();
            return UtcTime::fromUtcFields(d.year(), d.month(), d.day(), tm.hour(), tm.minute(),
                                         tm.second(), tm.msec() * 1000);
        }
        return UtcTime::fromDateTime(dt);
    }
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return parseIso8601(text);
}

} // namespace DateHelpers
