/*
 * Runs three calls on the one path "/wallet", told apart by HTTP method alone, so a wrong method
 * reaches a different operation. Each needs a token.
 */
#include "walletapi.h"

QCoro::Task<ApiResponse<WalletBalance>> WalletApi::getWallet()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<WalletBalance>(QStringLiteral("/wallet"),
                                           objectConverter<WalletBalance>(&WalletBalance::fromJson),
                                           QStringLiteral("GET"), std::move(o));
}

QCoro::Task<ApiResponse<WalletTransactions>> WalletApi::getTransactions()
{
    RequestOptions o;
    o.requiresAuth = true;
    // Despite the POST this is a read, sent without a body.
    return m_client.request<WalletTransactions>(QStringLiteral("/wallet"),
                                                objectConverter<WalletTransactions>(&WalletTransactions::fromJson),
                                                QStringLiteral("POST"), std::move(o));
}

QCoro::Task<ApiResponse<Json>> WalletApi::submitWithdrawal(const WithdrawalAccount &account)
{
    RequestOptions o;
    o.requiresAuth = true;
    // Keeps the client from repeating the withdrawal; after a 408 the server may still have acted
    // on it.
    o.retry = false;
    o.body = account.toJson();
    return m_client.request<Json>(QStringLiteral("/wallet"), &objectData, QStringLiteral("PUT"), std::move(o));
}
