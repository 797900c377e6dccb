#pragma once

#include "apiclient.h"
#include "wallet.h"

// The wallet: balance (GET "/wallet"), transactions (POST) and the withdrawal
// request (PUT). The withdrawal's body holds bank details: it is sent once
// and never logged; its answer is passed on as an object.
class WalletApi
{
public:
    explicit WalletApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<WalletBalance>> getWallet();
    QCoro::Task<ApiResponse<WalletTransactions>> getTransactions();
    QCoro::Task<ApiResponse<Json>> submitWithdrawal(const WithdrawalAccount &account);

private:
    ApiClient &m_client;
};
