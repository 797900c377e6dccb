#pragma once

#include "async.h"
#include "json.h"
#include "networkmanager.h"
#include "resultmap.h"
#include "utctime.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class SettingsProvider;

// What the session state needs of the tunnel: its status text ("STARTING",
// "STARTED", "STOPPING", "STOPPED", "INVALID") and a way to stop a running
// one. The tunnel provider satisfies it.
class TunnelLink
{
public:
    virtual ~TunnelLink() = default;
    virtual QString tunnelStatus() const = 0;
    // Toggles the tunnel without a page (stops a running one).
    virtual QCoro::Task<> toggleTunnel() = 0;
};

// The six texts the sign-in page hands over, one per discovery failure
// reason in the reason's order; the last one also serves when no failure
// is recorded.
struct DiscoveryFailureMessages
{
    QString noNetwork;
    QString cloudflareBlocked;
    QString bitlyBlocked;
    QString githubBlocked;
    QString serverUnreachable;
    QString unknown;

    QString forReason(const std::optional<DiscoveryFailureReason> &reason) const;
};

// The app-wide state holder that every screen reads. It owns no transport:
// every backend operation goes through ApiService. The current user is the
// very map ApiService holds (one owner), so the two never disagree.
class ApiProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool isMembership READ isMembership NOTIFY changed)
    Q_PROPERTY(bool isExpired READ isExpired NOTIFY changed)
    Q_PROPERTY(bool isOverQuota READ isOverQuota NOTIFY changed)
    Q_PROPERTY(bool showUsageWarning READ showUsageWarning NOTIFY changed)
    Q_PROPERTY(bool isMembershipLoading READ isMembershipLoading NOTIFY changed)
    Q_PROPERTY(qint64 usedGigabytes READ usedGigabytes NOTIFY changed)
    Q_PROPERTY(qint64 capGigabytes READ capGigabytes NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(qint64 balance READ balance NOTIFY changed)
    Q_PROPERTY(QString zoneLabel READ zoneLabel NOTIFY changed)
    Q_PROPERTY(bool isAutoZone READ isAutoZone NOTIFY changed)
    Q_PROPERTY(int serverCountOffset READ serverCountOffset NOTIFY changed)
    Q_PROPERTY(QVariant servers READ serversVariant NOTIFY changed)
    Q_PROPERTY(QVariant products READ productsVariant NOTIFY changed)
    Q_PROPERTY(QVariant bonuses READ bonusesVariant NOTIFY changed)
    Q_PROPERTY(bool isLoadingBonuses READ isLoadingBonuses NOTIFY changed)
    Q_PROPERTY(int deviceLimit READ deviceLimit NOTIFY changed)
public:
    static constexpr std::chrono::seconds kStartupWait{4};
    static constexpr std::chrono::minutes kShopRefreshEvery{5};
    static constexpr std::chrono::milliseconds kTunnelStopPoll{200};
    static constexpr int kTunnelStopChecks = 10;

    explicit ApiProvider(ApiService &service, QObject *parent = nullptr);
    ~ApiProvider() override;

    void attachSettings(SettingsProvider *settings);
    void setTunnel(TunnelLink *tunnel) { m_tunnel = tunnel; }
    void restoreZone();
    void setLoading(bool loading);
    void resetState();
    void dispose();

    // ---- account -------------------------------------------------------------
    struct LoginTexts
    {
        QString failure;                                  // a failed result without a message
        QString discovering;                              // no endpoint yet, discovery running
        std::optional<DiscoveryFailureMessages> failures; // the sign-in page always passes them
    };
    QCoro::Task<bool> login(QString identifier, QString password, LoginTexts texts = {});
    QCoro::Task<bool> bootstrapGuest();
    QCoro::Task<bool> checkAuth(bool quick = false);
    QCoro::Task<> loadAuthenticatedData(bool quick = false);
    QCoro::Task<ResultMap> logout(bool localOnly = false);
    QCoro::Task<> stopVpnBeforeAuth();
    QCoro::Task<> runStartup();

    // E-mail registration, first step: the server e-mails a code.
    QCoro::Task<bool> requestRegistrationCode(QString email, QString password);
    // E-mail registration with the code, or registration by user name.
    QCoro::Task<bool> registerAccount(std::optional<QString> email, QString password,
                                      std::optional<QString> referrerCode = std::nullopt,
                                      std::optional<QString> verificationCode = std::nullopt,
                                      std::optional<QString> username = std::nullopt);

    // What a code request answers: sent, or the sentence why not.
    struct CodeRequest
    {
        bool success = false;
        QString message;
    };
    QCoro::Task<CodeRequest> sendPasswordResetCode(QString email, QString newPassword);
    QCoro::Task<bool> resetPassword(QString email, QString code, QString newPassword);
    QCoro::Task<CodeRequest> requestAccountDeletionCode(QString password);
    QCoro::Task<bool> deleteAccount(QString code, QString password);
    QCoro::Task<bool> deleteUsernameAccount(QString password);

    // ---- membership and configuration ---------------------------------------
    QCoro::Task<> refreshMembership();
    QCoro::Task<> applyMembership(Json data);
    void restoreMembershipFromCache();
    QCoro::Task<std::optional<QString>> fetchConfig(bool persist = true, bool force = false);
    QCoro::Task<std::optional<QString>> refreshConfig();
    QCoro::Task<std::optional<QString>> getConfig();
    QCoro::Task<> saveConfig(QString text);
    Json usageMap() const;

    // ---- bonuses and shop ----------------------------------------------------
    QCoro::Task<> loadBonuses();
    QCoro::Task<bool> claimBonus(QString name);
    QCoro::Task<> loadShop();
    QCoro::Task<> refreshShop(bool force = false);

    // ---- servers and zone ----------------------------------------------------
    QCoro::Task<> loadServers();
    Q_INVOKABLE void selectZone(const QString &id);
    Q_INVOKABLE void setZoneLabel(const QString &label);
    Q_INVOKABLE bool isCountryBlocked(const QString &code) const;

    // ---- getters -------------------------------------------------------------
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    // The service's current user map (the one shared map).
    const std::optional<Json> &user() const;
    bool isAuthenticated() const;
    bool hasRestoredSession() const;
    bool isApiUnavailable() const;
    bool isGuest() const;
    bool isAdmin() const;
    bool isUsernameAccount() const;
    std::optional<QString> username() const;
    std::optional<QString> email() const;
    QString displayName() const;
    QString userUuid() const;
    std::optional<QString> registrationDate() const;
    bool isMembership() const;
    std::optional<QString> token() const;
    std::optional<QString> expiredAt() const;
    bool isExpired() const;
    qint64 balance() const { return m_balance; }
    const Json &devices() const { return m_devices; }
    int deviceLimit() const { return m_deviceLimit.value_or(10); }
    const Json &orders() const { return m_orders; }
    Json filteredOrders() const;
    bool isCachedMembershipExpired() const;
    const std::optional<Json> &membership() const { return m_membership; }
    const std::optional<UtcTime> &membershipExpiry() const { return m_membershipExpiry; }
    qint64 monthBytes() const { return m_monthBytes; }
    qint64 capBytes() const { return m_capBytes; }
    qint64 usedGigabytes() const { return m_monthBytes / 1000000000; }
    qint64 capGigabytes() const { return m_capBytes / 1000000000; }
    bool showUsageWarning() const { return m_showUsageWarning; }
    bool isOverQuota() const { return m_isOverQuota; }
    const QStringList &allowedCountries() const { return m_allowedCountries; }
    QString resetsAt() const { return m_resetsAt; }
    bool overQuotaRefreshPending() const { return m_overQuotaRefreshPending; }
    bool isMembershipLoading() const { return m_isMembershipLoading; }
    const Json &products() const { return m_products; }
    const Json &bonuses() const { return m_bonuses; }
    bool isLoadingBonuses() const { return m_isLoadingBonuses; }
    const Json &servers() const { return m_servers; }
    QString zoneLabel() const { return m_zoneLabel; }
    bool isAutoZone() const { return m_isAutoZone; }
    int serverCountOffset() const { return m_serverCountOffset; }
    const std::optional<UtcTime> &lastShopRefreshAt() const { return m_lastShopRefreshAt; }
    SettingsProvider *settings() const { return m_settings; }

    QVariant serversVariant() const;
    QVariant productsVariant() const;
    QVariant bonusesVariant() const;

signals:
    void changed();

private:
    void notify() { emit changed(); }
    // The general loading setter handed to guarded calls; safe after this goes.
    std::function<void(bool)> generalLoading();
    void onSettingsChanged();
    bool tunnelIsUp() const;
    QString tunnelStatus() const;
    void resetUsage();
    bool applyUsage(const Json *usage);
    void clearMembershipState(bool touchUser);
    QCoro::Task<> clearMembershipCacheNow();
    QCoro::Task<bool> membershipBody();
    QCoro::Task<bool> loginBody(QString identifier, QString password, LoginTexts texts);
    QCoro::Task<bool> checkAuthBody(bool quick);
    // An account operation under the general loading flag: a failure of the
    // guarded call becomes the error text; the listeners hear of the end.
    QCoro::Task<bool> guardedAccountCall(std::function<QCoro::Task<bool>()> body);
    QCoro::Task<bool> registration(std::optional<QString> email, QString password,
                                   std::optional<QString> referrerCode, std::optional<QString> verificationCode,
                                   std::optional<QString> username, bool withCode);
    QCoro::Task<bool> registerBody(std::optional<QString> email, QString password,
                                   std::optional<QString> referrerCode, std::optional<QString> verificationCode,
                                   std::optional<QString> username, bool withCode);
    QCoro::Task<bool> resetBody(QString email, QString code, QString newPassword);
    QCoro::Task<bool> deletionBody(QString who, QString code, QString password, bool byUsername);
    QCoro::Task<CodeRequest> requestCode(bool forDeletion, QString email, QString password);
    // The settings' device identity, or a fresh one.
    QCoro::Task<QVariantMap> deviceForCall();
    // The signed-out state: the per-user fields and the user's stored data.
    void forgetUser();
    QCoro::Task<> loadProducts();
    QCoro::Task<> loadShopBonuses();
    QCoro::Task<> runShopRefresh();
    QCoro::Task<bool> serversRun();
    void prepareDevice(bool withVersion);
    static Json bonusListFrom(const Json &data);

    ApiService &m_service;
    QPointer<SettingsProvider> m_settings;
    TunnelLink *m_tunnel = nullptr;
    bool m_disposed = false;

    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    bool m_overQuotaRefreshPending = false;
    Json m_devices = Json::array();
    std::optional<int> m_deviceLimit;
    Json m_orders = Json::array();
    QString m_orderFilter = QStringLiteral("all");
    qint64 m_balance = 0;
    int m_serverCountOffset = 50;
    Json m_products = Json::array();
    std::optional<Json> m_membership;
    std::optional<UtcTime> m_membershipExpiry;
    qint64 m_monthBytes = 0;
    qint64 m_capBytes = 0;
    bool m_showUsageWarning = false;
    bool m_isOverQuota = false;
    QStringList m_allowedCountries;
    QString m_resetsAt;
    bool m_isMembershipLoading = false;
    Json m_bonuses = Json::array();
    bool m_isLoadingBonuses = false;
    Json m_servers = Json::array();
    QString m_zoneLabel = QStringLiteral("All");
    bool m_isAutoZone = true;
    bool m_bonusesPrimed = false;
    bool m_forgettingUser = false;
    std::optional<UtcTime> m_lastShopRefreshAt;
    std::shared_ptr<Latch> m_runningShopRefresh;
};
