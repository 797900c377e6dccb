#pragma once

#include "backenddata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The local backend's referral side: commissions earned up the referral
// chain (an account registered with another's referral code is its level-1
// referral), the affiliate code and downline built from those links, and the
// wallet that collects the earnings. The wallet's balance is the account's
// "balance" of the profile; a withdrawal pays out what is available (the
// balance less what is still clearing) and lowers it.
class ReferralData : public QObject
{
    Q_OBJECT
public:
    ReferralData(BackendData &data, BackendPeer *peer);

    static constexpr const char *kCurrency = "AUD";
    // How far up the referral chain commissions go, and the deepest
    // downline served.
    static constexpr int kMaxDistance = 3;

    // A paid order of `cents` by `buyerId`: commissions for the accounts up
    // its referral chain, by the rule's rates, credited as clearing.
    void recordPurchase(const QString &buyerId, qint64 cents);
    // Adds to the wallet: `available` at once, `clearing` held.
    void credit(const QString &accountId, qint64 available, qint64 clearing);
    qint64 clearingOf(const QString &accountId) const { return m_wallets.value(accountId).clearing; }

private:
    struct Wallet
    {
        qint64 clearing = 0;
        QList<Json> transactions;
    };

    qint64 minimumWithdrawal() const;
    QStringList supportedCurrencies() const;
    QList<const BackendData::Account *> referralsOf(const QString &accountId) const;
    Json referralRecord(const BackendData::Account &account, const QString &referrerId) const;
    qint64 commissionFrom(const QString &earnerId, const QString &sourceId) const;
    void addTransaction(const QString &accountId, const char *type, qint64 amount, const QString &reason,
                        const QString &reference, const char *status);

    PeerResponse stats(const PeerRequest &request);
    PeerResponse history(const PeerRequest &request);
    PeerResponse affiliate(const PeerRequest &request);
    PeerResponse downline(const PeerRequest &request);
    PeerResponse wallet(const PeerRequest &request);
    PeerResponse transactions(const PeerRequest &request);
    PeerResponse withdraw(const PeerRequest &request);

    BackendData &m_data;
    QHash<QString, QList<Json>> m_commissions; // by the earning account
    QHash<QString, Wallet> m_wallets;
    qint64 m_nextCommission = 1;
    int m_nextTransaction = 1;
};
