#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One purchase as the shop hands it to the payment sheet. Money in cents.
struct PaymentRequest
{
    // The product map of the purchase (id, name, apple_sku, ...).
    QVariantMap product;
    // Shown in the sheet's header: unit price × quantity for a one-time
    // purchase, the plan price for a subscription.
    double amount = 0;
    // The available wallet balance; one-time purchases only.
    std::optional<double> walletBalance;
    // Periods bought; 1 for a subscription.
    int quantity = 1;
    bool isSubscription = false;
    // The plan name a subscription is created with.
    QString planName;

    // The sheet's properties: product, amount, walletBalance (left out when
    // absent), quantity, isSubscription, planName (left out when empty).
    QVariantMap toProperties() const;
};
