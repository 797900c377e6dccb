#pragma once

#include "json.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class AccountState;
class JsonListModel;
struct StateContext;

// The referral programme as the referral, wallet, withdrawal and server
// screens read it. From the public rule: the tier table, the first-commission
// rates, the payout configuration, the server count offset and the short
// domains for referral links (the rules cached in the settings, once there,
// are used instead of the network). From the user's own data: the referral
// code and tier, the downline level by level, the commission statistics and
// records. What the settings cache shows at once; a failed or rate-limited
// read leaves what is shown. Failures go to the account's last error.
class ReferralState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The referral state belongs to ApiProvider")
    /// The tiers (name, direct_commission, indirect_commission, threshold), at most five.
    Q_PROPERTY(JsonListModel *tiers READ tierModel CONSTANT)
    /// The first-commission rate in whole percent; undefined without rates.
    Q_PROPERTY(QVariant firstCommissionPercent READ firstCommissionPercentVariant NOTIFY changed)
    /// Withdrawal limits and fees: min_withdraw_config, withdrawal_fee_config, rate_fee_config, supported_currencies.
    Q_PROPERTY(QVariantMap payoutConfig READ payoutConfigVariant NOTIFY changed)
    /// Added by the server picker to each region's server count.
    Q_PROPERTY(qint64 serverCountOffset READ serverCountOffset NOTIFY changed)
    /// Short domains for referral links.
    Q_PROPERTY(QStringList referralShortDomains READ referralShortDomains NOTIFY changed)
    /// The user's referral code; "..." while it loads and none is known.
    Q_PROPERTY(QString referralCode READ referralCode NOTIFY changed)
    /// The user's tier (also the depth of the downline asked for).
    Q_PROPERTY(qint64 referralTier READ referralTier NOTIFY changed)
    /// The downline: levels and one list of referral records per level.
    Q_PROPERTY(QVariantMap affiliateData READ affiliateDataVariant NOTIFY changed)
    /// The records per level, level 1 first.
    Q_PROPERTY(QVariantList downlineCountsByLevel READ downlineCountsVariant NOTIFY changed)
    /// The records per level created this month (UTC), level 1 first.
    Q_PROPERTY(QVariantList downlineJoinedThisMonth READ downlineJoinedVariant NOTIFY changed)
    /// total_earned, this_month, total_count, total_commission, by_distance.
    Q_PROPERTY(QVariantMap commissionStats READ commissionStatsVariant NOTIFY changed)
    /// The commission records, one row per commission.
    Q_PROPERTY(JsonListModel *commissionRecords READ commissionModel CONSTANT)
    /// Referred users as the referral screen lists them.
    Q_PROPERTY(JsonListModel *referrals READ referralModel CONSTANT)
public:
    static constexpr int kMaxTiers = 5;
    static constexpr qint64 kDefaultServerCountOffset = 50;
    static constexpr qint64 kDefaultMinWithdraw = 50000; // cents
    static constexpr qint64 kDefaultWithdrawalFee = 200; // cents

    ReferralState(StateContext &context, AccountState &account, QObject *parent = nullptr);
    ~ReferralState() override;

    // ---- operations (none raises; none shows a message) ------------------------
    // The referral loads answer true only when what they asked for arrived,
    // so a screen can tell a finished load from a failed one and ask again.
    // Reads the public rule once per run: its price maps go to ProductHelper.
    QCoro::Task<> loadPublicRule();
    QCoro::Task<bool> loadReferralShortDomains();
    // The cached rules whatever their age, else the rule; then the commission
    // statistics (unforced). True when both the rules and the statistics came.
    QCoro::Task<bool> loadReferralRules();
    // True when the service gave the code; the user's own code stands in
    // after a failure, which still answers false.
    QCoro::Task<bool> loadReferralCode();
    // Always asks the network, to the depth of the user's tier.
    QCoro::Task<bool> loadDownline();
    QCoro::Task<> loadReferralStats();
    // True when the statistics or the records arrived.
    QCoro::Task<bool> loadCommissionHistory(bool force = false);
    // The signed-out values (the short domains stay); tells no one.
    void reset();

    // ---- getters -------------------------------------------------------------
    const Json &referralTiers() const { return m_tiers; }
    int referralTierCount() const { return static_cast<int>(m_tiers.size()); }
    const QList<double> &firstCommissionRates() const { return m_firstCommissionRates; }
    std::optional<qint64> firstCommissionPercent() const;
    const Json &payoutConfig() const { return m_payoutConfig; }
    qint64 serverCountOffset() const { return m_serverCountOffset; }
    QStringList referralShortDomains() const { return m_shortDomains; }
    QString referralCode() const;
    qint64 referralTier() const { return m_referralTier; }
    const Json &affiliateData() const { return m_affiliateData; }
    const Json &commissionStats() const { return m_commissionStats; }
    const Json &commissionRecords() const { return m_commissionRecords; }
    const Json &referrals() const { return m_referrals; }
    QMap<int, qint64> downlineCountsByLevel() const;
    // Counted from the first instant of the current UTC month.
    QMap<int, qint64> downlineJoinedThisMonth() const;
    // The last referral statistics, every member in text form.
    const QMap<QString, QString> &referralStats() const { return m_referralStats; }
    qint64 totalReferrals() const { return m_totalReferrals; }
    qint64 totalEarned() const { return m_totalEarned; }

    JsonListModel *tierModel() const { return m_tierModel; }
    JsonListModel *commissionModel() const { return m_commissionModel; }
    JsonListModel *referralModel() const { return m_referralModel; }

    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    QVariant firstCommissionPercentVariant() const;
    QVariantMap payoutConfigVariant() const;
    QVariantMap affiliateDataVariant() const;
    QVariantMap commissionStatsVariant() const;
    QVariantList downlineCountsVariant() const;
    QVariantList downlineJoinedVariant() const;

    void setTiers(Json tiers);
    void setCommissionRecords(Json records);
    void applyCachedRules(const Json &cached);
    // Reads the referral part of the rule into the state; false when no rule
    // came. Throws for a missing or mistyped member (what was read stays).
    QCoro::Task<bool> readRules();
    QCoro::Task<bool> referralCodeBody();
    QCoro::Task<bool> downlineBody();
    QCoro::Task<bool> referralStatsBody();
    QCoro::Task<bool> commissionBody(bool force);
    void applyReferralStats(const Json &data);
    // The user map's referral_code, when it has one.
    std::optional<QString> userReferralCode() const;
    void setError(std::optional<QString> error);

    StateContext &m_context;
    AccountState &m_account;
    Json m_tiers = Json::array();
    QList<double> m_firstCommissionRates;
    Json m_payoutConfig = Json::object();
    qint64 m_serverCountOffset = kDefaultServerCountOffset;
    QStringList m_shortDomains;
    QString m_referralCode;
    qint64 m_referralTier = 1;
    Json m_affiliateData = Json::object();
    Json m_commissionStats = Json::object();
    Json m_commissionRecords = Json::array();
    Json m_referrals = Json::array();
    QMap<QString, QString> m_referralStats;
    qint64 m_totalReferrals = 0;
    qint64 m_activeReferrals = 0;
    qint64 m_totalEarned = 0;
    qint64 m_pendingRewards = 0;
    QString m_currentTier;
    QString m_nextTier;
    qint64 m_referralsToNextTier = 0;
    double m_conversionRate = 0.0;
    JsonListModel *m_tierModel = nullptr;
    JsonListModel *m_commissionModel = nullptr;
    JsonListModel *m_referralModel = nullptr;
};
