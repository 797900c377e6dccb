/*
 * Starts a payment for an order and later confirms it. The two calls are linked by the payment id,
 * which the caller takes from the first answer and passes to the second.
 */
#include "paymentapi.h"

#include "apipath.h"
#include "recordjson.h"

QCoro::Task<ApiResponse<Json>> PaymentApi::createPayment(const QString &method, const QString &orderId,
                                                         const std::optional<QString> &promoCode,
                                                         const std::optional<QString> &paymentToken)
{
    Json body = Json::object();
    // This "id" is the order's. The "id" in the answer is the payment's, and that is the one
    // confirmPayment expects.
    body["id"] = RecordJson::utf8(orderId);
    body["method"] = RecordJson::utf8(method);
    RecordJson::putIfPresent(body, "token", paymentToken);
    if (promoCode && !promoCode->isEmpty())
        body["promo_code"] = RecordJson::utf8(*promoCode);
    RequestOptions o;
    o.requiresAuth = true;
    o.retry = false;
    o.body = std::move(body);
    return m_client.request<Json>(QStringLiteral("/payment"), &objectData, QStringLiteral("POST"), std::move(o));
}

QCoro::Task<ApiResponse<Json>> PaymentApi::confirmPayment(qint64 paymentId)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.retry = false;
    // A number in decimal digits can never be empty, "." or "..", so join is enough here and no
    // refused answer is needed.
    return m_client.request<Json>(ApiPath::join(QStringLiteral("/confirm/payment"), QString::number(paymentId)),
                                  &objectData, QStringLiteral("PUT"), std::move(o));
}
