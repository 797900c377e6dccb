/*
 * Fetches commission figures for the signed-in user from "/commission". The two calls differ only
 * in HTTP method and result type, so method and converter must be changed together.
 */
#include "commissionapi.h"

QCoro::Task<ApiResponse<CommissionStats>> CommissionApi::getStats()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<CommissionStats>(QStringLiteral("/commission"),
                                             objectConverter<CommissionStats>(&CommissionStats::fromJson),
                                             QStringLiteral("GET"), std::move(o));
}

// POST is used here to read: the request has no body, and takes no range or page.
QCoro::Task<ApiResponse<CommissionHistory>> CommissionApi::getHistory()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<CommissionHistory>(QStringLiteral("/commission"),
                                               objectConverter<CommissionHistory>(&CommissionHistory::fromJson),
                                               QStringLiteral("POST"), std::move(o));
}
