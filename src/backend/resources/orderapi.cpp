/*
 * Lists, creates, cancels and confirms orders for the signed-in user. Calls that take an order id
 * check it as a path segment first and answer a bad one without sending. Creating and confirming
 * switch retries off, while listing and cancelling keep the client's default.
 */
#include "orderapi.h"

#include "apipath.h"
#include "catalogue.h"
#include "resourcecalls.h"

QCoro::Task<ApiResponse<QList<Order>>> OrderApi::getOrders()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<QList<Order>>(QStringLiteral("/order"),
                                          parseListResponse<Order>(QStringLiteral("orders"), &Order::fromJson),
                                          QStringLiteral("GET"), std::move(o));
}

QCoro::Task<ApiResponse<Order>> OrderApi::createOrder(const QString &productId, qint64 amount)
{
    RequestOptions o;
    o.requiresAuth = true;
    // If the answer to a first attempt is lost, the order may already exist, and a second attempt
    // could create another one.
    o.retry = false;
    o.body = CreateOrderRequest{productId, amount}.toJson();
    return m_client.request<Order>(QStringLiteral("/order"), objectConverter<Order>(&Order::fromJson),
                                   QStringLiteral("POST"), std::move(o));
}

// The null Json from the converter is removed by withoutData, so a caller must judge the result by
// its code and not by its data.
QCoro::Task<ApiResponse<Json>> OrderApi::cancelOrder(const QString &orderId)
{
    const std::optional<QString> path = ApiPath::tryJoin(QStringLiteral("/order"), orderId);
    if (!path)
        return ResourceCalls::refusedSegment<Json>();
    RequestOptions o;
    o.requiresAuth = true;
    return ResourceCalls::withoutData(
        m_client.request<Json>(*path, [](const Json &) { return Json(); }, QStringLiteral("DELETE"), std::move(o)));
}

QCoro::Task<ApiResponse<Order>> OrderApi::confirmOrder(const QString &orderId)
{
    // The id goes last, after the fixed prefix: "42" gives "/confirm/order/42". A refused id is
    // answered with the same code and message as in cancelOrder, but typed as an Order answer.
    const std::optional<QString> path = ApiPath::tryJoin(QStringLiteral("/confirm/order"), orderId);
    if (!path)
        return ResourceCalls::refusedSegment<Order>();
    RequestOptions o;
    o.requiresAuth = true;
    o.retry = false;
    return m_client.request<Order>(*path, objectConverter<Order>(&Order::fromJson), QStringLiteral("PUT"), std::move(o));
}
