#pragma once

#include "affiliate.h"
#include "apiclient.h"

#include <optional>

// The user's affiliate code (GET "/affiliate") and downline (POST).
class AffiliateApi
{
public:
    explicit AffiliateApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<AffiliateCode>> getAffiliate();
    // Without a depth the body is an empty object.
    QCoro::Task<ApiResponse<Downline>> getDownline(std::optional<qint64> depth = std::nullopt);

private:
    ApiClient &m_client;
};
