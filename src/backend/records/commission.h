#pragma once

#include "json.h"
#include "utctime.h"

#include <QList>
#include <QMap>

// The referral earnings in figures (GET "/commission"). Amounts are integer
// cents.
struct CommissionStats
{
    qint64 totalEarned = 0;
    qint64 thisMonth = 0;
    qint64 totalCount = 0;
    qint64 totalCommission = 0;
    // The amount earned per distance level ("1": direct referrals); a level
    // whose amount is null holds 0. A level that is no decimal integer fails
    // the reply as badly formatted.
    QMap<qint64, qint64> byDistance;

    static CommissionStats fromJson(const Json &json);
    // The levels are written back as decimal texts, in ascending order.
    Json toJson() const;

    bool operator==(const CommissionStats &) const = default;
};

// One commission entry.
struct Commission
{
    qint64 id = 0;
    qint64 affId = 0;
    qint64 srcId = 0;
    qint64 amount = 0; // cents
    qint64 distance = 0;
    UtcTime createdAt; // now when the answer has none

    static Commission fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Commission &) const = default;
};

// The commission history (POST "/commission").
struct CommissionHistory
{
    QList<Commission> commissions;
    qint64 total = 0;

    static CommissionHistory fromJson(const Json &json);
    // "total" before "commissions".
    Json toJson() const;

    bool operator==(const CommissionHistory &) const = default;
};
