/*
 * Formats amounts, dates, periods and distances for the referral views. The functions keep no
 * state and read the localisation and currency singletons on each call, so a text made before a
 * language or currency change has to be requested again.
 */
#include "referralformat.h"

#include "appicons.h"
#include "applocalizations.h"
#include "datehelpers.h"

#include <QDate>
#include <QDateTime>

namespace ReferralFormat {

QString formatPriceAud(qint64 cents)
{
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive value
    // does not fit the signed type.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    // The remainder is padded to two digits: 1205 cents give 12 and "05", so "12.05".
    const QString units = QString::number(magnitude / 100) + u'.'
                          + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    // The sign stands between prefix and number, as in "A$-12.05".
    return AppIcons::instance()->currencyPrefix() + (negative ? QStringLiteral("-") : QString()) + units;
}

QString formatLongDate(const QString &isoTime)
{
    const std::optional<UtcTime> at = DateHelpers::tryParseServerTime(isoTime);
    if (!at)
        return {};
    // The UTC day can differ from the written one: 23:30 on 5 March at offset -02:00 is shown as 6
    // March.
    const QDate date = at->toDateTime().toUTC().date();
    const AppLocalizations *l10n = AppLocalizations::instance();
    const QString months[12] = {l10n->monthJan(), l10n->monthFeb(), l10n->monthMar(), l10n->monthApr(),
                                l10n->monthMay(), l10n->monthJun(), l10n->monthJul(), l10n->monthAug(),
                                l10n->monthSep(), l10n->monthOct(), l10n->monthNov(), l10n->monthDec()};
    const int m = date.month();
    const QString month = m >= 1 && m <= 12 ? months[m - 1] : QString();
    return QString::number(date.day()) + u' ' + month + u' ' + QString::number(date.year());
}

QString periodLabel(const QString &period)
{
    const AppLocalizations *l10n = AppLocalizations::instance();
    if (period == u"day")
        return l10n->day();
    if (period == u"week")
        return l10n->week();
    if (period == u"month")
        return l10n->month();
    if (period == u"year")
        return l10n->year();
    return period.toUpper();
}

QString distanceBadge(qint64 distance)
{
    const AppLocalizations *l10n = AppLocalizations::instance();
    switch (distance) {
    case 1:
        return l10n->downlineLevel1();
    case 2:
        return l10n->downlineLevel2();
    case 3:
        return l10n->downlineLevel3();
    // Also takes zero and negative distances: 4 gives "D4", 0 gives "D0".
    default:
        return QStringLiteral("D") + QString::number(distance);
    }
}

} // namespace ReferralFormat
