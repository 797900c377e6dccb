#pragma once

#include "apiclient.h"

// Promo codes: the answer is passed on as an object carrying "discount".
class PromoApi
{
public:
    explicit PromoApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<Json>> checkPromo(const QString &code);

private:
    ApiClient &m_client;
};
