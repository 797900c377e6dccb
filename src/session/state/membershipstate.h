#pragma once

#include "json.h"
#include "utctime.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct StateContext;

// The membership and the VPN configuration: the membership the backend last
// answered (or the cached one), its monthly usage and the countries an
// over-quota account may still use, and the configuration fetched for it.
// Membership flags of the user map (is_membership, expired_at) are written
// through the service, whose map is the one every slice reads.
class MembershipState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The membership state belongs to ApiProvider")
    /// The user map says the membership is active.
    Q_PROPERTY(bool isMembership READ isMembership NOTIFY changed)
    /// No expiry is known, or it has passed.
    Q_PROPERTY(bool isExpired READ isExpired NOTIFY changed)
    /// The month's traffic passed the cap: only the allowed countries remain.
    Q_PROPERTY(bool isOverQuota READ isOverQuota NOTIFY changed)
    /// The backend asks to warn about the month's usage.
    Q_PROPERTY(bool showUsageWarning READ showUsageWarning NOTIFY changed)
    /// A membership refresh runs.
    Q_PROPERTY(bool isMembershipLoading READ isMembershipLoading NOTIFY changed)
    /// The month's traffic in whole gigabytes (10^9 bytes).
    Q_PROPERTY(qint64 usedGigabytes READ usedGigabytes NOTIFY changed)
    /// The month's cap in whole gigabytes (10^9 bytes).
    Q_PROPERTY(qint64 capGigabytes READ capGigabytes NOTIFY changed)
    /// The country codes an over-quota account may still use.
    Q_PROPERTY(QStringList allowedCountries READ allowedCountries NOTIFY changed)
    /// The membership's expiry as the server wrote it; empty when unknown.
    Q_PROPERTY(QString expiredAt READ expiredAtText NOTIFY changed)
    /// When the month's usage starts again, as the server wrote it.
    Q_PROPERTY(QString resetsAt READ resetsAt NOTIFY changed)
public:
    static constexpr std::chrono::seconds kStartupWait{4};

    explicit MembershipState(StateContext &context, QObject *parent = nullptr);

    // ---- operations ----------------------------------------------------------
    // Asks the backend; only a server's answer clears the membership, a
    // failed refresh keeps the last one.
    QCoro::Task<> refreshMembership();
    // Takes a membership answer: usage, cache, the user map's flags. Throws
    // for an unreadable expiry. An account that just went over quota gets a
    // fresh configuration (later when the tunnel is up).
    QCoro::Task<> applyMembership(Json data);
    void restoreMembershipFromCache();
    // The membership and its usage gone; `touchUser` also clears the user
    // map's flags. The cached copy goes too.
    void clearMembershipState(bool touchUser);
    // Back to no membership, in memory only (without telling the listeners).
    void reset();

    QCoro::Task<std::optional<QString>> fetchConfig(bool persist = true, bool force = false);
    QCoro::Task<std::optional<QString>> refreshConfig();
    // The stored configuration while fresh, otherwise a fetched one (the
    // stored one when the fetch fails).
    QCoro::Task<std::optional<QString>> getConfig();
    QCoro::Task<> saveConfig(QString text);

    // ---- getters -------------------------------------------------------------
    bool isMembership() const;
    std::optional<QString> expiredAt() const;
    QString expiredAtText() const { return expiredAt().value_or(QString()); }
    bool isExpired() const;
    bool isCachedMembershipExpired() const;
    const std::optional<Json> &membership() const { return m_membership; }
    const std::optional<UtcTime> &membershipExpiry() const { return m_membershipExpiry; }
    qint64 monthBytes() const { return m_monthBytes; }
    qint64 capBytes() const { return m_capBytes; }
    qint64 usedGigabytes() const { return m_monthBytes / kBytesPerGigabyte; }
    qint64 capGigabytes() const { return m_capBytes / kBytesPerGigabyte; }
    bool showUsageWarning() const { return m_showUsageWarning; }
    bool isOverQuota() const { return m_isOverQuota; }
    const QStringList &allowedCountries() const { return m_allowedCountries; }
    QString resetsAt() const { return m_resetsAt; }
    bool overQuotaRefreshPending() const { return m_overQuotaRefreshPending; }
    bool isMembershipLoading() const { return m_isMembershipLoading; }
    Json usageMap() const;
    // Over quota, and `code` is not among the allowed countries.
    Q_INVOKABLE bool isCountryBlocked(const QString &code) const;

    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    static constexpr qint64 kBytesPerGigabyte = 1000000000;

    void resetUsage();
    // Takes the usage object (none resets it); answers the over-quota flag
    // it had before.
    bool applyUsage(const Json *usage);
    QCoro::Task<bool> membershipBody();

    StateContext &m_context;
    std::optional<Json> m_membership;
    std::optional<UtcTime> m_membershipExpiry;
    qint64 m_monthBytes = 0;
    qint64 m_capBytes = 0;
    bool m_showUsageWarning = false;
    bool m_isOverQuota = false;
    QStringList m_allowedCountries;
    QString m_resetsAt;
    bool m_isMembershipLoading = false;
    bool m_overQuotaRefreshPending = false;
};
