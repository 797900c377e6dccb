/*
 * Reads the affiliate code and the downline through one path, "/affiliate", where the HTTP method
 * alone picks which of the two is answered. Both calls need a signed-in user, and the client's
 * answer is returned unchanged.
 */
#include "affiliateapi.h"

QCoro::Task<ApiResponse<AffiliateCode>> AffiliateApi::getAffiliate()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<AffiliateCode>(QStringLiteral("/affiliate"),
                                           objectConverter<AffiliateCode>(&AffiliateCode::fromJson),
                                           QStringLiteral("GET"), std::move(o));
}

// The POST only reads: it carries the optional depth in its body.
QCoro::Task<ApiResponse<Downline>> AffiliateApi::getDownline(std::optional<qint64> depth)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.body = DownlineRequest{depth}.toJson();
    return m_client.request<Downline>(QStringLiteral("/affiliate"), objectConverter<Downline>(&Downline::fromJson),
                                      QStringLiteral("POST"), std::move(o));
}
