/*
 * Builds the subscription requests and returns the ApiClient's task for each. Without a token the
 * client answers 401 and sends nothing. The ids in createSubscription's answer are what
 * confirmSubscription and getStatus take, so creating comes first.
 */
#include "subscribeapi.h"

#include "apipath.h"
#include "recordjson.h"
#include "resourcecalls.h"

QCoro::Task<ApiResponse<Json>> SubscribeApi::createSubscription(const QString &planName)
{
    Json body = Json::object();
    body["plan_name"] = RecordJson::utf8(planName);
    RequestOptions o;
    o.requiresAuth = true;
    // A time-out or broken connection ends the call instead of entering the client's retries: a
    // second POST could create a second subscription.
    o.retry = false;
    o.body = std::move(body);
    return m_client.request<Json>(QStringLiteral("/subscribe"), &objectData, QStringLiteral("POST"), std::move(o));
}

QCoro::Task<ApiResponse<Json>> SubscribeApi::confirmSubscription(const QString &method, const QString &paymentIntentId,
                                                                 const QString &subscriptionId,
                                                                 const std::optional<QString> &paymentToken)
{
    Json body = Json::object();
    body["subscription_id"] = RecordJson::utf8(subscriptionId);
    body["payment_intent_id"] = RecordJson::utf8(paymentIntentId);
    body["method"] = RecordJson::utf8(method);
    RecordJson::putIfPresent(body, "token", paymentToken);
    RequestOptions o;
    o.requiresAuth = true;
    // A 408 here does not tell whether the server confirmed; getStatus can ask with the same
    // payment intent id.
    o.retry = false;
    o.body = std::move(body);
    return m_client.request<Json>(QStringLiteral("/subscribe/confirm"), &objectData, QStringLiteral("POST"),
                                  std::move(o));
}

QCoro::Task<ApiResponse<Json>> SubscribeApi::getStatus(const QString &paymentIntentId)
{
    // The id becomes a path segment; one that tryJoin refuses ends here, with no request made.
    const std::optional<QString> path = ApiPath::tryJoin(QStringLiteral("/subscribe/status"), paymentIntentId);
    if (!path)
        return ResourceCalls::refusedSegment<Json>();
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<Json>(*path, &objectData, QStringLiteral("GET"), std::move(o));
}
