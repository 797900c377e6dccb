#pragma once

#include "apiclient.h"
#include "commission.h"

// Commission statistics (GET "/commission") and history (POST).
class CommissionApi
{
public:
    explicit CommissionApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<CommissionStats>> getStats();
    QCoro::Task<ApiResponse<CommissionHistory>> getHistory();

private:
    ApiClient &m_client;
};
