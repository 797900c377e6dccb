/*
 * Flattens the downline's levels into rows, sorts them by commission and cuts the list to the
 * limit. Unusable numbers count as 0, so a member with gaps still gets a row.
 */
#include "referralleaderboard.h"

#include <algorithm>

namespace ReferralLeaderboard {

namespace {

qint64 wholeMember(const Json &record, const char *key)
{
    const Json *v = JsonRead::member(record, key);
    if (!v || !v->is_number())
        return 0;
    // Caps values beyond the qint64 range instead of letting them wrap to negative.
    if (v->is_number_unsigned())
        return qint64(std::min<quint64>(v->get<quint64>(), quint64(INT64_MAX)));
    if (v->is_number_integer())
        return v->get<qint64>();
    const double d = v->get<double>();
    return d >= 9.2e18 || d <= -9.2e18 ? 0 : qint64(d);
}

} // namespace

QList<LeaderboardRow> build(const Json &affiliateData, int limit)
{
    QList<LeaderboardRow> rows;
    const Json *downline = JsonRead::member(affiliateData, "downline");
    if (!downline || !downline->is_array() || limit <= 0)
        return rows;
    for (size_t level = 0; level < downline->size(); ++level) {
        const Json &members = (*downline)[level];
        // A skipped level still uses up its index: in [[a], null, [b]], b stands at distance 3.
        if (!members.is_array())
            continue;
        for (const Json &member : members) {
            if (member.is_object())
                rows.append({qint64(level) + 1, wholeMember(member, "count"), wholeMember(member, "commission")});
        }
    }
    // Equal commissions compare false both ways, which lets the stable sort leave them in level
    // order.
    const auto higher = [](const LeaderboardRow &a, const LeaderboardRow &b) { return a.commission > b.commission; };
    // Capped by the row count, so the resize only shortens the list.
    const qsizetype keep = std::min<qsizetype>(limit, rows.size());
    // Only the first rows are needed in order: a stable partial selection.
    std::stable_sort(rows.begin(), rows.end(), higher);
    rows.resize(keep);
    return rows;
}

} // namespace ReferralLeaderboard
