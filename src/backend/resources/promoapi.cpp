/*
 * Asks the server about a promo code for the signed-in user. The code is sent as given, with no
 * trimming or check for emptiness.
 */
#include "promoapi.h"

#include "recordjson.h"

QCoro::Task<ApiResponse<Json>> PromoApi::checkPromo(const QString &code)
{
    Json body = Json::object();
    body["code"] = RecordJson::utf8(code);
    RequestOptions o;
    o.requiresAuth = true;
    o.body = std::move(body);
    return m_client.request<Json>(QStringLiteral("/promo"), &objectData, QStringLiteral("POST"), std::move(o));
}
