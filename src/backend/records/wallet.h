#pragma once

#include "json.h"
#include "utctime.h"

#include <QList>
#include <QString>

#include <optional>

// The wallet's balance (GET "/wallet"); amounts in integer cents. "id",
// "balance", "currency" and "status" are required: a reply without one of
// them fails.
struct WalletBalance
{
    QString id;
    qint64 balance = 0;
    // "clearing_balance", else "held_balance"; 0 without either.
    qint64 heldBalance = 0;
    // "available_balance"; without it, what is not held (never below 0):
    // funds still clearing are not withdrawable.
    qint64 availableBalance = 0;
    std::optional<UtcTime> nextAvailableAt;
    QString currency;
    QString status;

    static WalletBalance fromJson(const Json &json);

    bool operator==(const WalletBalance &) const = default;
};

// The wallet's transactions (POST "/wallet"). "wallet_id", "balance" and
// "currency" are required; the transactions are objects passed on unread.
struct WalletTransactions
{
    QString walletId;
    qint64 balance = 0;
    QString currency;
    QList<Json> transactions;

    static WalletTransactions fromJson(const Json &json);

    bool operator==(const WalletTransactions &) const = default;
};

// Body of PUT "/wallet", a withdrawal request: six texts, every one written,
// empty ones included. It holds bank details: it is sent, never logged.
struct WithdrawalAccount
{
    QString name;    // account holder
    QString account; // account number, or the joined account fields
    QString address;
    QString city;
    QString post;    // post code
    QString targetCurrency;

    Json toJson() const;
};
