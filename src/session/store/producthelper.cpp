#include "producthelper.h"

namespace {

Json objectOrEmpty(const std::optional<Json> &value)
{
    return value && value->is_object() ? *value : Json::object();
}

} // namespace

ProductHelper &ProductHelper::instance()
{
    static ProductHelper *helper = new ProductHelper;
    return *helper;
}

void ProductHelper::setDisplayPrices(const std::optional<Json> &prices)
{
    m_displayPrices = objectOrEmpty(prices);
    emit changed();
}

void ProductHelper::setSubscriptionPriceIds(const std::optional<Json> &priceIds)
{
    m_subscriptionPriceIds = objectOrEmpty(priceIds);
    emit changed();
}

bool ProductHelper::isSubscription(const QString &productName) const
{
    return JsonRead::find(m_subscriptionPriceIds, productName.toStdString()) != nullptr;
}
