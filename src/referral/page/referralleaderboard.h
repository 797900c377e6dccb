#pragma once

#include "json.h"

#include <QList>

// One row of the downline leaderboard: a member of the user's network and
// how far below the user it stands. The member's identity is never shown.
struct LeaderboardRow
{
    qint64 distance = 1;   // 1 = invited directly
    qint64 count = 0;      // the member's own referrals
    qint64 commission = 0; // cents earned from the member
};

// The members with the highest commission over every level of the downline
// ({"downline": [[member, ...], ...]}, level 0 at distance 1), highest first;
// members of equal commission keep the order of the levels.
namespace ReferralLeaderboard {

inline constexpr int kRows = 10;

QList<LeaderboardRow> build(const Json &affiliateData, int limit = kRows);

} // namespace ReferralLeaderboard
