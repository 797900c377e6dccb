#pragma once

#include <QString>

// Texts of the referral views: money, long dates, periods and distance badges.
namespace ReferralFormat {

// The app's currency prefix ("A$") and the cents as units with two decimals.
QString formatPriceAud(qint64 cents);
// "5 Mar 2025": the day, the catalogue's short month and the year, of the
// time's UTC date (a time with an offset is moved to UTC first, never to the
// local zone). Empty for a text that is no time.
QString formatLongDate(const QString &isoTime);
// "month" → "Month", "year" → "Year" (also "day", "week"); others in upper case.
QString periodLabel(const QString &period);
// "D1", "D2", "D3" from the catalogue; "D" and the number otherwise.
QString distanceBadge(qint64 distance);

} // namespace ReferralFormat
