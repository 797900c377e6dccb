/*
 * Turns product fields and day counts into display strings, and a priced product into the rows of
 * a card. Wording comes from AppLocalizations and currency prefixes from AppIcons, both asked anew
 * on each call, so a caller has to ask again after a language change. Prices take one path: a JSON
 * number is read with a fallback, divided from cents into units and given its prefix. priceLines()
 * sits on top of these helpers and decides which of the prices appear, in which order and style.
 */
#include "producttexts.h"

#include "appicons.h"
#include "applocalizations.h"
#include "logcategories.h"
#include "producthelper.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// A missing key and a value of another type, such as the string "999", both end in the fallback.
// The fallback can itself be such a read, which is how displayPrice falls back to price and then
// to 0.
double productNumber(const Json &object, const char *key, double fallback)
{
    const Json *value = JsonRead::member(object, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

QString amountText(double cents)
{
    // QString::number ignores the locale, so the separator is a dot in any language: 1999 gives
    // "19.99" and 500 gives "5.00".
    return QString::number(cents / 100.0, 'f', 2);
}

// "30 days": some languages' unit forms already carry the number
// ("{count} يوماً"); those stand alone.
QString countWithUnit(qint64 count, const QString &unit)
{
    const QString number = QString::number(count);
    return unit.contains(number) ? unit : number + QLatin1Char(' ') + unit;
}

QVariantMap priceLine(const QString &text, bool struck, bool strong)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("struck"), struck}, {QStringLiteral("strong"), strong}};
}

} // namespace

namespace ProductTexts {

QString getProductName(const QString &name)
{
    const AppLocalizations *texts = AppLocalizations::instance();
    const QString key = ProductHelper::normalizeName(name);
    const auto is = [&key](std::initializer_list<const char *> names) {
        for (const char *candidate : names) {
            if (key == QLatin1String(candidate))
                return true;
        }
        return false;
    };
    if (is({"daily"}))
        return texts->dailyPackage();
    if (is({"weekly"}))
        return texts->weeklyPackage();
    if (is({"monthly"}))
        return texts->monthlyPackage();
    if (is({"quarterly"}))
        return texts->quarterlyPackage();
    if (is({"semiannual", "semiannually"}))
        return texts->semiAnnualPackage();
    if (is({"annual", "annually", "yearly"}))
        return texts->annualPackage();
    if (is({"2year", "2years", "twoyear", "twoyears", "biennial"}))
        return texts->twoYearPackage();
    // Matched against the raw name, not the normalized key, so case and the single space count:
    // "45 Days" matches and "45 days" does not. Digits too long for 64 bits leave ok false and go
    // on to the warning.
    static const QRegularExpression daysName(QStringLiteral("^(\\d+) Days$"));
    const QRegularExpressionMatch match = daysName.match(name);
    bool ok = false;
    const qint64 days = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    if (ok)
        return texts->daysPackage(days);
    qCWarning(lcShop).noquote() << QStringLiteral(
                                       "ProductHelper.getProductName: unmatched product name \"%1\" — falling back to "
                                       "untranslated English. Add the case here and its catalogue entry.")
                                       .arg(name);
    return name + QStringLiteral(" Package");
}

QString formatTimeLeft(double days)
{
    const AppLocalizations *texts = AppLocalizations::instance();
    constexpr double kMicrosPerDay = 86400.0 * 1e6;
    // Rounding to whole microseconds keeps a fraction such as 1/24 from landing just under an hour
    // and reading as 59 minutes. NaN and infinity become 0, since casting them to an integer is
    // undefined.
    const double micros = std::isfinite(days) ? std::round(days * kMicrosPerDay) : 0.0;
    const auto wholeDays = static_cast<qint64>(micros / kMicrosPerDay);
    // The largest unit that fits wins and the rest is dropped: 1.5 days reads as 1 day, 0.5 as 12
    // hours and 0.01 (864 seconds) as 14 minutes.
    if (wholeDays > 0)
        return countWithUnit(wholeDays, texts->daysUnit(wholeDays));
    const auto hours = static_cast<qint64>(micros / 3600e6);
    if (hours >= 1)
        return countWithUnit(hours, texts->hoursUnit(hours));
    const auto minutes = static_cast<qint64>(micros / 60e6);
    return countWithUnit(minutes, texts->minutesUnit(minutes));
}

QString localizedBadge(const QString &code)
{
    if (code == QLatin1String(ProductHelper::kMostPopular))
        return AppLocalizations::instance()->mostPopular();
    return QString();
}

QString formatPriceAud(double cents)
{
    return AppIcons::instance()->currencyPrefix() + amountText(cents);
}

QString formatPriceUsd(double cents)
{
    return AppIcons::instance()->secondaryCurrencyPrefix() + amountText(cents);
}

QString displayPriceText(const Json &product)
{
    return formatPriceAud(productNumber(product, "displayPrice", productNumber(product, "price", 0)));
}

QString originalPriceText(const Json &product)
{
    return formatPriceAud(productNumber(product, "originalPrice", productNumber(product, "price", 0)));
}

std::optional<QString> usdOriginalPriceText(const Json &product)
{
    const auto price = ProductHelper::usdOriginalPrice(product);
    if (!price)
        return std::nullopt;
    return formatPriceUsd(double(*price));
}

QStringList featureLines()
{
    const AppLocalizations *texts = AppLocalizations::instance();
    return {texts->premiumServersAccess(), texts->unlimitedBandwidth(), texts->noSpeedLimits(),
            texts->multiDeviceSupport(), texts->advancedSecurity(), texts->prioritySupport()};
}

// Only the last row is unconditional, so the list is never empty. With a discount, no dollar
// prices, an originalPrice of 6000 and a displayPrice of 4500, it holds 60.00 struck and then
// 45.00 strong.
QVariantList priceLines(const Json &pricedProduct)
{
    QVariantList lines;
    if (const auto usdReference = usdOriginalPriceText(pricedProduct))
        lines << priceLine(*usdReference, true, false);
    if (const Json *usd = JsonRead::member(pricedProduct, "displayPriceUsd"); usd && usd->is_number())
        lines << priceLine(formatPriceUsd(usd->get<double>()), false, true);
    // The check matters because originalPriceText() falls back to price: without it a product with
    // no reference price would show its own price struck out.
    if (ProductHelper::hasDiscount(pricedProduct))
        lines << priceLine(originalPriceText(pricedProduct), true, false);
    lines << priceLine(displayPriceText(pricedProduct), false, true);
    return lines;
}

} // namespace ProductTexts
