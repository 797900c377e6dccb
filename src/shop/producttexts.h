#pragma once

#include "json.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The shop's product texts in the user's language: package names, period
// lengths, badges, the benefit lines, and prices written with the app's
// currency prefixes ("A$" and "US$" unless the language names others).
// Amounts are in cents.
namespace ProductTexts {

QString getProductName(const QString &name);
// A period of `days` (fractions allowed): whole days, else hours, else minutes.
QString formatTimeLeft(double days);
// "MOST_POPULAR" -> the localized badge; "" for no or an unknown code.
QString localizedBadge(const QString &code);
QString formatPriceAud(double cents);
QString formatPriceUsd(double cents);
// displayPrice, else price, else 0.
QString displayPriceText(const Json &product);
// originalPrice, else price, else 0.
QString originalPriceText(const Json &product);
std::optional<QString> usdOriginalPriceText(const Json &product);
// The six benefit lines of a membership.
QStringList featureLines();
// The card's price lines, top to bottom, as maps {text, struck, strong}.
QVariantList priceLines(const Json &pricedProduct);

} // namespace ProductTexts
