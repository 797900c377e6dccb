#pragma once

#include "json.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The shop's price maps from the public rule: the display prices the shop's
// price texts are read from, and the products that can be bought as a
// subscription (product name -> price id). The session hands them over once
// per run, when the rule is first read; the shop reads them. One instance per
// process.
//
// Beside the maps, the operations that turn the backend's product list into
// what the shop shows and sells: sorting, card colours, reference prices,
// the platform's display prices and the store ids. Money is in integer
// cents throughout; the shop writes the texts.
class ProductHelper : public QObject
{
    Q_OBJECT
public:
    static ProductHelper &instance();

    // Keeps a copy of the rule's `display_prices` object; nothing (or a value
    // that is no object) leaves an empty map.
    void setDisplayPrices(const std::optional<Json> &prices);
    // Keeps a copy of the rule's `subscription_price_ids` object, the same way.
    void setSubscriptionPriceIds(const std::optional<Json> &priceIds);

    // Always JSON objects.
    const Json &displayPrices() const { return m_displayPrices; }
    const Json &subscriptionPriceIds() const { return m_subscriptionPriceIds; }
    // The product can be bought as a subscription.
    bool isSubscription(const QString &productName) const;

    // ---- product presentation ------------------------------------------------
    // The platform name under which the display prices hold this build's
    // prices ("windows_onetime", "windows_onetime_usd").
    static constexpr const char *kPlatform = "windows";
    // The badge code of the most popular package.
    static constexpr const char *kMostPopular = "MOST_POPULAR";
    // Reference price per month when the backend gives none: A$10.00.
    static constexpr qint64 kMonthlyReference = 1000;

    // The products sorted (price, then period) as display maps with the keys
    // id, name, apple_sku (when not empty), period, price, originalPrice,
    // color. Elements that are no object, or whose id, price, period or
    // original_price has the wrong type, are left out (and logged).
    static Json decorateProducts(const Json &products);
    // Orders by price, then period (absent counts 0); true when a comes first.
    static bool compareProducts(const Json &a, const Json &b);
    // The ARGB colour of the card at `position` of `count`.
    static quint32 productColor(int position, int count, bool cheapest, bool mostExpensive);
    // Lower case without white space, "-" and "_": "Semi-Annual" -> "semiannual".
    static QString normalizeName(const QString &name);
    // The platform store's product id for a package name, or none.
    static std::optional<QString> storeProductIdFor(const std::optional<QString> &name);
    // price < originalPrice (each falling back as the shop's maps do).
    static bool hasDiscount(const Json &product);
    // A reference price in US cents that ends in 99, or none.
    static std::optional<qint64> usdOriginalPrice(const Json &product);
    // The platform's one-time price of a package in Australian or US cents.
    std::optional<qint64> platformOneTimePrice(const QString &name) const;
    std::optional<qint64> platformOneTimeUsdPrice(const QString &name) const;
    // The shop's priced map of a display map: billing "onetime", displayPrice,
    // displayPriceUsd (when the platform has one), badge, apple_sku.
    Json pricedProduct(const Json &displayMap) const;

signals:
    // Either map was replaced.
    void changed();

private:
    std::optional<qint64> platformPrice(const QString &name, const std::string &key) const;

    explicit ProductHelper(QObject *parent = nullptr) : QObject(parent) {}

    Json m_displayPrices = Json::object();
    Json m_subscriptionPriceIds = Json::object();
};
