#pragma once

#include "apiclient.h"
#include "order.h"

#include <QList>

// Orders. Creating and confirming one are sent once: a time-out or a broken
// connection after the request may have gone through is answered, never
// re-sent.
class OrderApi
{
public:
    explicit OrderApi(ApiClient &client) : m_client(client) {}

    // The list under "orders", or a bare list.
    QCoro::Task<ApiResponse<QList<Order>>> getOrders();
    // `amount`: the number of units.
    QCoro::Task<ApiResponse<Order>> createOrder(const QString &productId, qint64 amount);
    // DELETE "/order/<id>"; the answer's data is ignored.
    QCoro::Task<ApiResponse<Json>> cancelOrder(const QString &orderId);
    // PUT "/confirm/order/<id>".
    QCoro::Task<ApiResponse<Order>> confirmOrder(const QString &orderId);

private:
    ApiClient &m_client;
};
