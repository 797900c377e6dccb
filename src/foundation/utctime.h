#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

// An instant in UTC with microsecond precision. The backend's stamps carry
// microseconds and QDateTime stops at milliseconds, so every instant the
// client compares or stores goes through this type.
class UtcTime
{
public:
    using Duration = std::chrono::microseconds;

    constexpr UtcTime() = default;
    static constexpr UtcTime fromMicroseconds(std::int64_t us) { return UtcTime(us); }
    static constexpr UtcTime fromMilliseconds(std::int64_t ms) { return UtcTime(ms * 1000); }
    // Years a time stamp may name; the microsecond count holds far more, but
    // nothing the client reads or writes lies outside them.
    static constexpr int MinYear = -9999;
    static constexpr int MaxYear = 9999;

    // Builds from calendar fields read as UTC. Fields must be valid.
    static UtcTime fromUtcFields(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0, int microsecond = 0);
    // The same, absent for fields that name no instant: a date that does not
    // exist, a year outside MinYear..MaxYear, a time outside 00:00:00 to
    // 23:59:59.999999.
    static std::optional<UtcTime> fromValidUtcFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                     int second = 0, int microsecond = 0);
    // Absent for an invalid date-time or one outside the years above.
    static std::optional<UtcTime> fromDateTime(const QDateTime &dt);

    constexpr std::int64_t microsecondsSinceEpoch() const { return m_us; }
    constexpr std::int64_t millisecondsSinceEpoch() const
    {
        // floor division so instants before 1970 round towards the past
        return m_us >= 0 ? m_us / 1000 : -((-m_us + 999) / 1000);
    }
    QDateTime toDateTime() const; // UTC, millisecond precision
    // "2026-01-02T03:04:05.123456Z"
    QString toIsoString() const;

    constexpr auto operator<=>(const UtcTime &) const = default;
    constexpr UtcTime operator+(Duration d) const { return UtcTime(m_us + d.count()); }
    constexpr UtcTime operator-(Duration d) const { return UtcTime(m_us - d.count()); }
    constexpr Duration operator-(const UtcTime &o) const { return Duration(m_us - o.m_us); }

private:
    constexpr explicit UtcTime(std::int64_t us) : m_us(us) {}
    std::int64_t m_us = 0;
};
