#pragma once

#include "json.h"

#include <QObject>

#include <optional>

// The shop's price maps from the public rule: the display prices the shop's
// price texts are read from, and the products that can be bought as a
// subscription (product name -> price id). The session hands them over once
// per run, when the rule is first read; the shop reads them. One instance per
// process.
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

signals:
    // Either map was replaced.
    void changed();

private:
    explicit ProductHelper(QObject *parent = nullptr) : QObject(parent) {}

    Json m_displayPrices = Json::object();
    Json m_subscriptionPriceIds = Json::object();
};
