#pragma once

#include "apiclient.h"

#include <optional>

// Card subscriptions. The answers are passed on as objects: POST
// "/subscribe" carries "subscription_id", "payment_intent_id", "pk" (the card
// processor's publishable key) and "status"; the confirmation "status",
// "payment_intent_id" and "redirect_url"; the status read "status". Creating
// and confirming are sent once.
class SubscribeApi
{
public:
    explicit SubscribeApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<Json>> createSubscription(const QString &planName);
    // "token" only with a payment token.
    QCoro::Task<ApiResponse<Json>> confirmSubscription(const QString &method, const QString &paymentIntentId,
                                                       const QString &subscriptionId,
                                                       const std::optional<QString> &paymentToken);
    // GET "/subscribe/status/<payment intent id>".
    QCoro::Task<ApiResponse<Json>> getStatus(const QString &paymentIntentId);

private:
    ApiClient &m_client;
};
