#pragma once

#include "apiclient.h"

#include <optional>

// Payments of an order. The answers are passed on as objects: POST
// "/payment" carries "id" (the payment id), "status", "redirect_url" and
// "promo_discount"; the confirmation carries "status". Both are sent once.
class PaymentApi
{
public:
    explicit PaymentApi(ApiClient &client) : m_client(client) {}

    // "token" only with a payment token; "promo_code" only with a code that
    // is not empty.
    QCoro::Task<ApiResponse<Json>> createPayment(const QString &method, const QString &orderId,
                                                 const std::optional<QString> &promoCode,
                                                 const std::optional<QString> &paymentToken);
    // PUT "/confirm/payment/<id>".
    QCoro::Task<ApiResponse<Json>> confirmPayment(qint64 paymentId);

private:
    ApiClient &m_client;
};
