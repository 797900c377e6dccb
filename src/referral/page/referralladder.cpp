/*
 * Builds the rewards ladder from loosely typed JSON. Small readers turn members into whole numbers
 * and replace unusable values, so the builder works on plain integers. It picks the user's tier,
 * makes one level per commission rate, keeps the levels below the tier number as visible, and
 * measures totals against the next tier's threshold. Levels count from 0 while distances count
 * from 1, so level i matches distance i + 1 throughout.
 */
#include "referralladder.h"

#include "tiervocabulary.h"

#include <algorithm>

namespace ReferralLadderRead {

// A whole number member (fraction dropped); `fallback` for anything else.
qint64 whole(const Json &object, const char *key, qint64 fallback)
{
    const Json *v = JsonRead::member(object, key);
    if (!v || !v->is_number())
        return fallback;
    const double d = v->get<double>();
    // Integers skip the double, which would lose digits above 2^53. Unsigned values too large for
    // qint64 are capped at its maximum.
    if (v->is_number_integer())
        return v->is_number_unsigned() ? qint64(std::min<quint64>(v->get<quint64>(), quint64(INT64_MAX))) : v->get<qint64>();
    // The bounds lie just inside the qint64 range, so the cast is defined; NaN and infinities give
    // the fallback. 12.9 becomes 12, -12.9 becomes -12.
    return d >= 9.2e18 || d <= -9.2e18 || d != d ? fallback : qint64(d);
}

qint64 wholeValue(const Json &value, qint64 fallback)
{
    // Wraps the value in a one-member object so that bare values follow the same rules as members.
    return whole(Json{{"v", value}}, "v", fallback);
}

QList<qint64> rates(const Json &tier)
{
    // The direct rate comes first even when it is missing (then 0), so the list has at least one
    // entry. Direct 30 with indirect [10, 5] gives [30, 10, 5].
    QList<qint64> out{whole(tier, "direct_commission", 0)};
    if (const Json *indirect = JsonRead::member(tier, "indirect_commission"); indirect && indirect->is_array()) {
        // An unusable rate counts as 0 instead of being skipped, which would shift the later rates
        // to the wrong distance.
        for (const Json &rate : *indirect)
            out << wholeValue(rate, 0);
    }
    return out;
}

QMap<qint64, qint64> byDistance(const Json &stats)
{
    QMap<qint64, qint64> out;
    const Json *map = JsonRead::member(stats, "by_distance");
    if (!map || !map->is_object())
        return out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        bool ok = false;
        const qint64 distance = QString::fromStdString(it.key()).trimmed().toLongLong(&ok);
        // Keys that are not whole numbers are ignored. Keys that differ only in blanks, such as
        // "1" and " 1", meet in one entry and the later one wins.
        if (ok)
            out.insert(distance, wholeValue(it.value(), 0));
    }
    return out;
}

} // namespace ReferralLadderRead

using namespace ReferralLadderRead;

double ReferralLadder::progress(qint64 have, qint64 need)
{
    // Also keeps the division below from meeting a zero.
    if (need <= 0)
        return 1.0;
    return std::clamp(double(have) / double(need), 0.0, 1.0);
}

ReferralLadder ReferralLadder::build(qint64 tier, const Json &tiers, const QMap<int, qint64> &countsByLevel,
                                     const QMap<int, qint64> &joinedByLevel, const Json &stats)
{
    ReferralLadder ladder;
    const qint64 tierCount = tiers.is_array() ? qint64(tiers.size()) : 0;
    if (tierCount == 0)
        return ladder;
    ladder.empty = false;

    const int idx = TierVocabulary::styleIndexOfTier(tier);
    // A tier index beyond the list uses the last tier known.
    const Json &current = idx < tierCount ? tiers[size_t(idx)] : tiers.back();
    const QList<qint64> levelRates = rates(current);

    qint64 totalMembers = 0;
    // Sums every counted level, including those for which the tier has no rate.
    for (const qint64 n : countsByLevel)
        totalMembers += n;
    const qint64 totalEarned = whole(stats, "total_earned", 0);
    const QMap<qint64, qint64> earnedByDistance = byDistance(stats);

    for (int i = 0; i < levelRates.size(); ++i) {
        LevelEntry level;
        level.name = TierVocabulary::levelName(i);
        level.icon = TierVocabulary::levelIcon(i);
        level.color = TierVocabulary::distanceColor(i + 1);
        level.members = countsByLevel.value(i, 0);
        level.newThisMonth = joinedByLevel.value(i, 0);
        level.commissionCents = earnedByDistance.value(i + 1, 0);
        level.commissionRate = levelRates[i];
        ladder.allLevels << level;
        // With three rates and tier 2, levels 0 and 1 are visible while all three stay in
        // `allLevels`.
        if (i < tier)
            ladder.visibleLevels << level;
    }

    if (tier > 1 && tier < tierCount && idx + 1 < tierCount) {
        const Json &nextTier = tiers[size_t(idx + 1)];
        NextTierProgress next;
        next.needMembers = kDefaultNeedMembers;
        next.needCommission = kDefaultNeedCommission;
        // An object may set both requirements; a bare number sets the members only and leaves the
        // commission at its default.
        if (const Json *threshold = JsonRead::member(nextTier, "threshold")) {
            if (threshold->is_object()) {
                next.needMembers = whole(*threshold, "member", kDefaultNeedMembers);
                next.needCommission = whole(*threshold, "commission", kDefaultNeedCommission);
            } else {
                next.needMembers = wholeValue(*threshold, kDefaultNeedMembers);
            }
        }
        const auto &style = TierVocabulary::kTierStyles[size_t(std::min(idx + 1, 4))];
        const Json *name = JsonRead::member(nextTier, "name");
        next.name = TierVocabulary::tierLabel(name ? JsonRead::textForm(*name) : QString());
        next.color = QColor::fromRgba(style.color);
        next.icon = TierVocabulary::tierIcon(QString::fromLatin1(style.iconKey));
        next.totalMembers = totalMembers;
        next.totalEarned = totalEarned;
        // Compared as whole numbers, so rounding in the progress fractions cannot flip a
        // requirement.
        next.membersMet = totalMembers >= next.needMembers;
        next.commissionMet = totalEarned >= next.needCommission;
        next.membersProgress = progress(totalMembers, next.needMembers);
        next.commissionProgress = progress(totalEarned, next.needCommission);
        ladder.next = next;
    }
    return ladder;
}
