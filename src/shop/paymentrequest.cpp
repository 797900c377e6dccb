/*
 * Maps a purchase to the payment sheet's property names; an unset balance or empty plan is left
 * out, so the sheet's own default stands.
 */
#include "paymentrequest.h"

QVariantMap PaymentRequest::toProperties() const
{
    QVariantMap properties{
        {QStringLiteral("product"), product},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("isSubscription"), isSubscription},
    };
    if (walletBalance)
        properties.insert(QStringLiteral("walletBalance"), *walletBalance);
    if (!planName.isEmpty())
        properties.insert(QStringLiteral("planName"), planName);
    return properties;
}
