#pragma once

#include "json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class AccountState;
class JsonListModel;
struct StateContext;

// The user's wallet for the wallet screen and the shop's purchase flow: the
// balances in integer cents (the total is the account's balance, which the
// user map also sets) and the transactions of the last load. A read that
// fails leaves what it would have set.
class WalletState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The wallet state belongs to ApiProvider")
    /// The total balance in cents.
    Q_PROPERTY(qint64 balance READ balance NOTIFY changed)
    /// The part of the balance still clearing, in cents.
    Q_PROPERTY(qint64 clearingBalance READ clearingBalance NOTIFY changed)
    /// The part of the balance that can be withdrawn, in cents.
    Q_PROPERTY(qint64 availableBalance READ availableBalance NOTIFY changed)
    /// The transactions in the server's order (id, type, amount, reason, reference, created_at, status).
    Q_PROPERTY(JsonListModel *transactions READ transactionModel CONSTANT)
public:
    static constexpr const char *kLoadFailed = "Failed to load wallet data";

    WalletState(StateContext &context, AccountState &account, QObject *parent = nullptr);
    ~WalletState() override;

    // The balances, then the transactions, under the general loading flag
    // (the last error stays until a failure replaces it).
    QCoro::Task<> loadWallet();
    // The signed-out values (the total with the account's); tells no one.
    void reset();

    qint64 balance() const;
    qint64 clearingBalance() const { return m_clearingBalance; }
    qint64 availableBalance() const { return m_availableBalance; }
    const QString &walletId() const { return m_walletId; }
    const Json &walletTransactions() const { return m_transactions; }
    JsonListModel *transactionModel() const { return m_transactionModel; }

    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    QCoro::Task<bool> loadBody();
    void setTransactions(Json list);

    StateContext &m_context;
    AccountState &m_account;
    qint64 m_clearingBalance = 0;
    qint64 m_availableBalance = 0;
    QString m_walletId;
    Json m_transactions = Json::array();
    JsonListModel *m_transactionModel = nullptr;
};
