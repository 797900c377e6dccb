#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <compare>
#include <cstdint>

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
    // Builds from calendar fields read as UTC. Fields must be in range.
    static UtcTime fromUtcFields(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0, int microsecond = 0);
    static UtcTime fromDateTime(const QDateTime &dt);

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
