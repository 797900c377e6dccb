#pragma once

#include "json.h"
#include "utctime.h"

#include <QList>
#include <QString>

#include <optional>

// The user's affiliate code (GET "/affiliate"). Every member is required: the
// first one missing or null, checked in the order of the members below,
// fails the reply with "API missing required field: <key>".
struct AffiliateCode
{
    qint64 id = 0;
    QString code; // the referral code
    qint64 tier = 0;
    qint64 totalCount = 0;
    qint64 totalCommission = 0; // cents
    QString status;
    UtcTime createdAt;

    static AffiliateCode fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const AffiliateCode &) const = default;
};

// One referred user in a level of the downline.
struct ReferralRecord
{
    qint64 id = 0;
    QString code;
    QString userId;
    std::optional<QString> referrerId;
    qint64 count = 0;
    qint64 commission = 0; // cents
    QString status = QStringLiteral("active");
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static ReferralRecord fromJson(const Json &json);
    // "referrer_id" only when present.
    Json toJson() const;

    bool operator==(const ReferralRecord &) const = default;
};

// The referral tree by distance (POST "/affiliate"): level 1 first; a null
// level is an empty one.
struct Downline
{
    qint64 levels = 0;
    QList<QList<ReferralRecord>> downline;

    static Downline fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Downline &) const = default;
};

// Body of POST "/affiliate": {"depth": n}, or an empty object without a depth.
struct DownlineRequest
{
    std::optional<qint64> depth;

    Json toJson() const;
};
