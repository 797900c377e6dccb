/*
 * Converts orders between JSON and records, and maps status texts to the states a screen shows.
 * The record keeps the status text as sent; parseOrderStatus is applied separately, so an unknown
 * word survives a round trip through fromJson and toJson. tryFromJson and isReadable answer the
 * same question and must change together.
 */
#include "order.h"

#include "recordjson.h"

using namespace RecordJson;

QString orderStatusName(OrderStatus status)
{
    switch (status) {
    case OrderStatus::completed:
        return QStringLiteral("OrderStatus.completed");
    case OrderStatus::refunded:
        return QStringLiteral("OrderStatus.refunded");
    // Leaves the switch for the return below, which also covers a value outside the enumerators.
    case OrderStatus::pending:
        break;
    }
    return QStringLiteral("OrderStatus.pending");
}

OrderStatus parseOrderStatus(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("completed") || lower == QLatin1String("complete"))
        return OrderStatus::completed;
    if (lower == QLatin1String("refunded"))
        return OrderStatus::refunded;
    return OrderStatus::pending;
}

Order Order::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Order"));
    Order o;
    o.paymentMethods = textList(json, "payment_methods");
    o.id = text(json, "id");
    o.productId = text(json, "product_id");
    o.amount = JsonRead::optInteger(json, "amount").value_or(1);
    o.status = text(json, "status", QStringLiteral("pending"));
    o.pk = optText(json, "pk");
    o.createdAt = optTextTime(json, "created_at");
    o.updatedAt = optTextTime(json, "updated_at");
    return o;
}

std::optional<Order> Order::tryFromJson(const Json &json)
{
    // fromJson would accept an empty object and build an order purely from defaults (amount 1,
    // pending), so it is turned away here. A value that is no object is refused by fromJson and
    // ends in the catch.
    if (json.is_object() && json.empty())
        return std::nullopt;
    try {
        return fromJson(json);
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

bool Order::isReadable(const Json &json)
{
    // Mirrors tryFromJson: if fromJson gains another member that can throw, it has to be read here
    // too, or this would promise an order that tryFromJson does not give.
    if (!json.is_object() || json.empty())
        return false;
    try {
        // The one member fromJson refuses, read the way fromJson reads it.
        JsonRead::optInteger(json, "amount");
        return true;
    } catch (const ClientError &) {
        return false;
    }
}

Json Order::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["product_id"] = utf8(productId);
    out["amount"] = amount;
    out["status"] = utf8(status);
    out["payment_methods"] = textArray(paymentMethods);
    putIfPresent(out, "pk", pk);
    if (createdAt)
        out["created_at"] = timeValue(*createdAt);
    if (updatedAt)
        out["updated_at"] = timeValue(*updatedAt);
    return out;
}

QString Order::toString() const
{
    return QStringLiteral("Order(id: %1, productId: %2, amount: %3, status: %4)")
        .arg(id, productId, QString::number(amount), status);
}
