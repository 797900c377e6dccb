/*
 * Turns one wallet transaction, a JSON map, into the texts, colour and icon of a list row. Missing
 * or wrongly typed fields fall back to defaults instead of failing. isCredit() decides the
 * direction, and the signed amount, its text and the colour follow from it, so they agree. The
 * lookup tables are built once and hold catalogue keys, not translations, so a change of language
 * takes effect at the next call.
 */
#include "wallettransactionformat.h"

#include "applocalizations.h"
#include "datehelpers.h"
#include "moneytext.h"

#include <QHash>

namespace transactionformat_detail {

QString lowerTypeOf(const Json &transaction)
{
    const Json *type = JsonRead::member(transaction, "type");
    return type ? JsonRead::textForm(*type).toLower() : QString();
}

// `amount` as a whole number; anything else counts as 0.
qint64 amountOf(const Json &transaction)
{
    const Json *amount = JsonRead::member(transaction, "amount");
    if (!amount || !amount->is_number())
        return 0;
    // An unsigned value above the signed range is capped at the maximum; a bare cast would make it
    // negative.
    if (amount->is_number_integer())
        return amount->is_number_unsigned() ? static_cast<qint64>(qMin<quint64>(amount->get<quint64>(), quint64(INT64_MAX)))
                                            : amount->get<qint64>();
    const double d = amount->get<double>();
    // Written as a negation so that NaN, for which both comparisons are false, is caught too. The
    // bounds lie just inside the 64-bit range, outside which the cast is undefined. Within it
    // fractions are cut: 1250.9 gives 1250.
    if (!(d > -9.2e18 && d < 9.2e18))
        return 0;
    return static_cast<qint64>(d);
}

QString plural(qint64 n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many) + QStringLiteral(" ago");
}

} // namespace transactionformat_detail

using namespace transactionformat_detail;

bool WalletTransactionFormat::isCredit(const Json &transaction)
{
    const QString type = lowerTypeOf(transaction);
    if (type == u"credit")
        return true;
    if (type == u"debit")
        return false;
    // Reached only when the type is neither word; an amount of 0, or an unreadable one, then
    // counts as a credit.
    return amountOf(transaction) >= 0;
}

qint64 WalletTransactionFormat::signedAmount(const Json &transaction)
{
    const qint64 amount = amountOf(transaction);
    // The lowest 64-bit value has no positive counterpart, so it is capped before qAbs could
    // overflow. The sign of the input is dropped and the direction sets it anew: a "credit" of
    // -500 gives 500, a "debit" of 500 gives -500.
    const qint64 magnitude = amount == INT64_MIN ? INT64_MAX : qAbs(amount);
    return isCredit(transaction) ? magnitude : -magnitude;
}

QString WalletTransactionFormat::amountText(const Json &transaction)
{
    const qint64 amount = signedAmount(transaction);
    // The sign is written here and the amount passed without one, so it stands before the currency
    // prefix: -250 reads "-A$2.50". A debit of 0 reads "+", as its signed amount is 0.
    return (amount < 0 ? QStringLiteral("-") : QStringLiteral("+")) + MoneyText::aud(qAbs(amount));
}

QColor WalletTransactionFormat::color(const Json &transaction)
{
    return QColor::fromRgba(isCredit(transaction) ? kCreditColor : kDebitColor);
}

QString WalletTransactionFormat::iconName(const QString &reason)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("purchase"), QStringLiteral("cart")},
        {QStringLiteral("withdrawal"), QStringLiteral("minus")},
        {QStringLiteral("deposit"), QStringLiteral("plus")},
        {QStringLiteral("commission"), QStringLiteral("gift")},
        {QStringLiteral("commission_reversal"), QStringLiteral("gift")},
        {QStringLiteral("promo_cashback"), QStringLiteral("bonusCard")},
    };
    // An unknown or empty reason gets the receipt.
    return icons.value(reason.toLower(), QStringLiteral("receipt"));
}

QString WalletTransactionFormat::reasonLabel(const QString &reason)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("purchase"), QStringLiteral("purchase")},
        {QStringLiteral("withdrawal"), QStringLiteral("withdraw")},
        {QStringLiteral("deposit"), QStringLiteral("deposit")},
        {QStringLiteral("commission"), QStringLiteral("referralReward")},
        {QStringLiteral("commission_reversal"), QStringLiteral("referralRewardReversed")},
        {QStringLiteral("promo_cashback"), QStringLiteral("promoCashback")},
    };
    const auto it = labels.constFind(reason.toLower());
    // An unknown reason comes back in its own letter case, untranslated.
    return it == labels.cend() ? reason : AppLocalizations::instance()->textOf(*it);
}

std::optional<QString> WalletTransactionFormat::productIdFromReference(const QString &reference)
{
    const QLatin1String tag("product:");
    // "order:7,product:42" gives "42", while "order:7, product:42" gives nothing because of the
    // blank before the tag.
    for (QStringView element : QStringView(reference).split(QLatin1Char(','))) {
        if (element.startsWith(tag))
            return element.mid(tag.size()).toString();
    }
    return std::nullopt;
}

QString WalletTransactionFormat::productName(const QString &planName)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("daily"), QStringLiteral("dailyPackage")},
        {QStringLiteral("weekly"), QStringLiteral("weeklyPackage")},
        {QStringLiteral("monthly"), QStringLiteral("monthlyPackage")},
        {QStringLiteral("quarterly"), QStringLiteral("quarterlyPackage")},
        {QStringLiteral("semiannual"), QStringLiteral("semiAnnualPackage")},
        {QStringLiteral("semi_annual"), QStringLiteral("semiAnnualPackage")},
        {QStringLiteral("annual"), QStringLiteral("annualPackage")},
        {QStringLiteral("yearly"), QStringLiteral("annualPackage")},
        {QStringLiteral("two_year"), QStringLiteral("twoYearPackage")},
        {QStringLiteral("biennial"), QStringLiteral("twoYearPackage")},
    };
    const auto it = keys.constFind(planName.toLower());
    // Several plan names share one key, such as "annual" and "yearly". An unknown plan keeps its
    // spelling: "Trial" becomes "Trial Package".
    return it == keys.cend() ? planName + QStringLiteral(" Package") : AppLocalizations::instance()->textOf(*it);
}

QString WalletTransactionFormat::description(const Json &transaction, const Json &products)
{
    const QString reason = JsonRead::stringIfString(transaction, "reason").value_or(QString());
    const std::optional<QString> reference = JsonRead::stringIfString(transaction, "reference");
    if (reason == u"purchase" && reference) {
        const std::optional<QString> id = productIdFromReference(*reference);
        if (id && products.is_array()) {
            for (const Json &p : products) {
                // The id is set at this point, so a product without a string id never matches.
                if (JsonRead::stringIfString(p, "id") != id)
                    continue;
                const Json *name = JsonRead::member(p, "name");
                const QString text = name ? JsonRead::textForm(*name) : QString();
                if (!text.isEmpty())
                    return AppLocalizations::instance()->textOf(QStringLiteral("purchase")) + QStringLiteral(": ")
                           + productName(text);
                // The first product with the id decides; if it has no name, the search ends and
                // the plain label is used.
                break;
            }
        }
    }
    if (reason == u"promo_cashback")
        return AppLocalizations::instance()->textOf(QStringLiteral("promoCashback"));
    return reasonLabel(reason);
}

QString WalletTransactionFormat::timeText(const std::optional<QString> &createdAt, UtcTime now)
{
    if (!createdAt || createdAt->isEmpty())
        return QString();
    const std::optional<UtcTime> at = DateHelpers::tryParseServerTime(createdAt);
    if (!at)
        return *createdAt;
    // In microseconds, like the constants below: 60'000'000 is one minute.
    const qint64 us = (now - *at).count();
    // A time ahead of this clock (a server a little ahead) is as good as now.
    if (us < 60'000'000)
        return QStringLiteral("Just now");
    // Each is the whole age in its unit, rounded down, not a remainder: 150 minutes give 0 days, 2
    // hours and 150 minutes, which reads "2 hours ago".
    const qint64 days = us / 86'400'000'000LL;
    const qint64 hours = us / 3'600'000'000LL;
    const qint64 minutes = us / 60'000'000LL;
    if (days == 0)
        return hours != 0 ? QString::number(hours) + QStringLiteral(" hours ago")
                          : QString::number(minutes) + QStringLiteral(" min ago");
    // An age of 24 to just under 48 hours, whatever the calendar day.
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    // The limits keep each count at 1 or more: 7 to 29 days give 1 to 4 weeks, 30 to 364 days give
    // 1 to 12 months, and 365 days start the years.
    if (days < 30)
        return plural(days / 7, "week", "weeks");
    if (days < 365)
        return plural(days / 30, "month", "months");
    return plural(days / 365, "year", "years");
}

QString WalletTransactionFormat::statusText(const Json &transaction)
{
    const Json *status = JsonRead::member(transaction, "status");
    const QString text = status ? JsonRead::textForm(*status) : QString();
    // An empty status counts as a missing one.
    return text.isEmpty() ? AppLocalizations::instance()->textOf(QStringLiteral("completed")) : text;
}
