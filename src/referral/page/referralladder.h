#pragma once

#include "appicons.h"
#include "json.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// What a referral level earns the user: one per rate of their tier.
struct LevelEntry
{
    QString name;
    qint64 members = 0;
    qint64 newThisMonth = 0;
    qint64 commissionCents = 0;
    qint64 commissionRate = 0; // percent
    IconGlyph icon;
    QColor color;
};

// How far the user is from the next tier: members or commission, either
// requirement is enough.
struct NextTierProgress
{
    QString name;
    QColor color;
    IconGlyph icon;
    qint64 totalMembers = 0;
    qint64 needMembers = 0;
    qint64 totalEarned = 0;    // cents
    qint64 needCommission = 0; // cents
    bool membersMet = false;
    bool commissionMet = false;
    double membersProgress = 0.0;    // 0..1
    double commissionProgress = 0.0; // 0..1
};

// The rewards ladder of a user at a 1-based tier: the levels the tier
// unlocks and the progress towards the next tier. Built afresh from the
// provider's values on every change; money stays in whole cents.
struct ReferralLadder
{
    static constexpr qint64 kDefaultNeedMembers = 50;
    static constexpr qint64 kDefaultNeedCommission = 50000; // cents

    // No tiers known: the ladder shows the empty-answer text instead.
    bool empty = true;
    // Every level of the current tier's rates.
    QList<LevelEntry> allLevels;
    // The levels below the user's tier, in order.
    QList<LevelEntry> visibleLevels;
    std::optional<NextTierProgress> next;

    // `tiers` a list of {name, direct_commission, indirect_commission,
    // threshold}; `stats` {total_earned, by_distance {"1": cents, ...}}.
    static ReferralLadder build(qint64 tier, const Json &tiers, const QMap<int, qint64> &countsByLevel,
                                const QMap<int, qint64> &joinedByLevel, const Json &stats);
    // The share of a requirement reached, clamped to 0..1; a requirement of 0
    // or less is already met.
    static double progress(qint64 have, qint64 need);
};
