#pragma once

#include "json.h"
#include "utctime.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

// The states a screen tells apart. The order itself keeps the server's status
// text as it came.
enum class OrderStatus { pending, completed, refunded };

// "OrderStatus.pending", ...
QString orderStatusName(OrderStatus status);
// Lower-cased (not trimmed): "pending", "completed" or "complete",
// "refunded"; anything else, "cancelled" included, is pending.
OrderStatus parseOrderStatus(const QString &text);

// One purchase order.
struct Order
{
    QString id;
    QString productId;
    qint64 amount = 1; // units ordered, not money
    QString status = QStringLiteral("pending");
    QStringList paymentMethods;
    std::optional<QString> pk; // the card processor's publishable key, base64
    std::optional<UtcTime> createdAt;
    std::optional<UtcTime> updatedAt;

    // Fails only on an "amount" that is present and no integer; every other
    // odd member falls back to its default, and times that do not parse are
    // none.
    static Order fromJson(const Json &json);
    // No order at all for an empty object or where fromJson fails.
    static std::optional<Order> tryFromJson(const Json &json);
    // Whether tryFromJson gives an order, without reading one.
    static bool isReadable(const Json &json);
    // "pk", "created_at" and "updated_at" only when present.
    Json toJson() const;
    // "Order(id: 7, productId: p, amount: 1, status: pending)"
    QString toString() const;

    // Orders are the same order when their ids are.
    bool operator==(const Order &other) const { return id == other.id; }
};

// By id alone, as equality goes.
inline size_t qHash(const Order &order, size_t seed = 0) noexcept
{
    return qHash(order.id, seed);
}
