#pragma once

#include "json.h"
#include "utctime.h"

#include <QString>
#include <QStringList>

// The signed-in user's membership (GET "/member"): its state, its end, when it
// last changed, whether it was paid, and this month's traffic. Times are kept
// as the texts the server sent and read as UTC when a value is derived.
struct Membership
{
    QString id;
    QString status = QStringLiteral("inactive"); // "trial", "active", "expired" or the server's word
    QString expiredAt;
    QString updatedAt;
    bool paid = false;
    // From the nested "usage" object.
    qint64 monthBytes = 0;
    qint64 capBytes = 0;
    bool showWarning = false;
    bool overQuota = false;
    QStringList allowedCountries; // usable while over quota
    QString resetsAt;

    // Never fails on a missing member; fails with a type error on a status
    // that is no text, a flag that is no boolean or a byte count that is no
    // number, and on a value that is no object.
    static Membership fromJson(const Json &json);
    // Every member, defaults included; "usage" nested.
    Json toJson() const;

    // The end as an instant: the epoch when the text is empty or unreadable.
    UtcTime expiresAt() const;
    // True for an empty or unreadable end, else when now is strictly after it.
    bool isExpired() const;
    bool isActiveTrial() const;

    struct TimeLeft
    {
        qint64 days = 0;
        qint64 hours = 0;
        qint64 minutes = 0;
        bool operator==(const TimeLeft &) const = default;
    };
    // Each count is a total of its own unit (36 h left: 1 day, 36 hours,
    // 2160 minutes); all 0 once expired.
    TimeLeft timeLeft() const;

    // The share of the period from `start` to `end` that is still left, 0 to
    // 1: 0 when either text is empty or unreadable or the end has come, 1
    // before the start.
    static double remainingFraction(const QString &start, const QString &end);

    bool operator==(const Membership &) const = default;
};

// "5/3/2025" for 5 March 2025 (UTC, no leading zeros).
QString formatMembershipDate(const UtcTime &time);
