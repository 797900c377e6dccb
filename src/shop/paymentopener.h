#pragma once

#include "paymentrequest.h"

#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

// Opens the payment sheet for one purchase and waits until it closes. The
// result is the sheet's result map after a success ("success", "order_id",
// "payment_id", "payment_method", "cashback_credited"; or "success",
// "subscription", "subscription_id"), nothing when it closed without one.
// The application's opener shows the sheet over the shop page; tests script
// their own.
class PaymentOpener
{
public:
    virtual ~PaymentOpener() = default;
    virtual QCoro::Task<std::optional<QVariantMap>> open(PaymentRequest request) = 0;
};
