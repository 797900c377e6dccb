#pragma once

#include "accountstate.h"
#include "devicesordersstate.h"
#include "discoveryfailuremessages.h"
#include "json.h"
#include "legalstate.h"
#include "membershipstate.h"
#include "referralstate.h"
#include "resultmap.h"
#include "serversstate.h"
#include "shopstate.h"
#include "statecontext.h"
#include "supportstate.h"
#include "tunnellink.h"
#include "walletstate.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ApiService;
class SettingsProvider;

// The app-wide state that every screen reads, as slices: the account, the
// membership with the VPN configuration, the shop, the servers, the legal
// documents, the referral programme, the wallet, the devices and orders, and
// the notices with support and rating, each with
// its own change signal. It owns no transport: every backend operation goes
// through ApiService. It runs the account flows (sign-in, registration,
// password reset, deletion, sign-out), which reach across the slices; each
// slice runs the operations of its own concern.
//
// A further slice is a QObject built over the shared StateContext (with the
// slices it reads, handed in), owned here and exposed as a CONSTANT property;
// resetState() and notifyAll() take it in.
class ApiProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ApiProvider is built by the application root")
    /// The signed-in account: loading flag, last error, the user map's facts.
    Q_PROPERTY(AccountState *account READ account CONSTANT)
    /// The membership, its usage and the VPN configuration.
    Q_PROPERTY(MembershipState *membership READ membership CONSTANT)
    /// The products and bonuses.
    Q_PROPERTY(ShopState *shop READ shop CONSTANT)
    /// The server list and the chosen zone.
    Q_PROPERTY(ServersState *servers READ servers CONSTANT)
    /// The user agreement and the privacy policy.
    Q_PROPERTY(LegalState *legal READ legal CONSTANT)
    /// The referral programme: rules from the public rule, code, downline, commissions.
    Q_PROPERTY(ReferralState *referral READ referral CONSTANT)
    /// The wallet's balances and transactions.
    Q_PROPERTY(WalletState *wallet READ wallet CONSTANT)
    /// The account's devices and orders.
    Q_PROPERTY(DevicesOrdersState *devicesOrders READ devicesOrders CONSTANT)
    /// The notices, the support tickets and the rating.
    Q_PROPERTY(SupportState *support READ support CONSTANT)
public:
    static constexpr std::chrono::milliseconds kTunnelStopPoll{200};
    static constexpr int kTunnelStopChecks = 10;

    explicit ApiProvider(ApiService &service, QObject *parent = nullptr);
    ~ApiProvider() override;

    AccountState *account() const { return m_account; }
    MembershipState *membership() const { return m_membership; }
    ShopState *shop() const { return m_shop; }
    ServersState *servers() const { return m_servers; }
    LegalState *legal() const { return m_legal; }
    ReferralState *referral() const { return m_referral; }
    WalletState *wallet() const { return m_wallet; }
    DevicesOrdersState *devicesOrders() const { return m_devicesOrders; }
    SupportState *support() const { return m_support; }
    SettingsProvider *settings() const;

    // Takes the settings: the device identity, the cached membership and the
    // remembered zone come from them, and follow their changes.
    void attachSettings(SettingsProvider *settings);
    void setTunnel(TunnelLink *tunnel) { m_context.tunnel = tunnel; }
    // Every slice back to the signed-out values (without telling anyone).
    void resetState();
    // Stops listening to the service and the settings.
    void dispose();

    // ---- account flows -------------------------------------------------------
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

    // E-mail registration, first step: the server e-mails a code, or
    // registers the account at once (see registeredWithoutCode()).
    QCoro::Task<bool> requestRegistrationCode(QString email, QString password);
    // The last code request was answered with a session: the account exists
    // and is signed in, no code step is needed.
    bool registeredWithoutCode() const { return m_registeredWithoutCode; }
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

    // The complete legal documents (see LegalState).
    QCoro::Task<Json> loadLegalDocuments() { return m_legal->loadLegalDocuments(); }

private:
    // Every slice tells its listeners.
    void notifyAll();
    // The general loading setter handed to guarded calls; safe after this goes.
    std::function<void(bool)> generalLoading();
    void setError(std::optional<QString> error) { m_account->setLastError(std::move(error)); }
    void onSettingsChanged();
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
    void prepareDevice(bool withVersion);

    ApiService &m_service;
    StateContext m_context;
    AccountState *m_account = nullptr; // the slices are children
    MembershipState *m_membership = nullptr;
    ShopState *m_shop = nullptr;
    ServersState *m_servers = nullptr;
    LegalState *m_legal = nullptr;
    ReferralState *m_referral = nullptr;
    WalletState *m_wallet = nullptr;
    DevicesOrdersState *m_devicesOrders = nullptr;
    SupportState *m_support = nullptr;
    bool m_disposed = false;
    bool m_forgettingUser = false;
    bool m_registeredWithoutCode = false;
};
