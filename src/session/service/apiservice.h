#pragma once

#include "async.h"
#include "authapi.h"
#include "authenticateddata.h"
#include "json.h"
#include "preferencesstore.h"
#include "resultmap.h"
#include "startupsequence.h"
#include "utctime.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class CredentialStore;
class Preferences;

// The optional parts of a registration.
struct RegistrationDetails
{
    std::optional<QString> referrerCode = std::nullopt;
    std::optional<QString> verificationCode = std::nullopt; // the e-mailed code, on the second step
    std::optional<QString> username = std::nullopt;         // an account by user name: no e-mail is sent
};

// The process-wide holder of the user's sign-in session (the bearer token,
// this device's id, the user map): it restores the session from the
// preferences and the credential store at start-up and writes it back, runs
// the start-up sequence (endpoint discovery, the bootstrap prefetch, the
// session check), runs the sign-in flows, and answers every backend operation
// with a ResultMap. Nothing thrown leaves it.
class ApiService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRevokeLimit{5};
    static constexpr std::chrono::milliseconds kBusyPoll{50};
    // How long getCurrentDevice lets a running device load settle first.
    static constexpr std::chrono::milliseconds kCurrentDeviceWait{200};

    // The one instance of the program, over ApiClient::instance().
    static ApiService &instance();
    // A service of its own over `client` (tests).
    explicit ApiService(ApiClient &client, QObject *parent = nullptr);
    ~ApiService() override;

    // ---- storage and session housekeeping ---------------------------------
    // Opens the preferences (Preferences::instance(), with the token in
    // CredentialStore::instance()), initialises the client's NetworkManager,
    // gives the client the access value and the expired-session handler, and
    // restores the session, the devices and the bonus status.
    QCoro::Task<> initStorage();
    void restoreSession();
    void ensureInitialized();
    void pushToken();
    void markCurrentDevice();
    QCoro::Task<> persistSession();
    QCoro::Task<> clearStoredSession();
    void clearUserCaches();
    void closeStreams();
    // Called by the client when the backend rejects the session; runs the
    // handler the application root registered, when there is one.
    void onUnauthorized();
    void setSessionExpiredHandler(std::function<void()> handler) { m_sessionExpiredHandler = std::move(handler); }

    // ---- start-up ----------------------------------------------------------
    // Runs the start-up sequence unless one runs (then joins it) or one that
    // found a usable endpoint ended less than 30 s ago (unless `force`).
    QCoro::Task<> ensureStartup(bool force = false) { return m_startup.ensure(force); }
    // The session check, one at a time: a caller joins the running one.
    QCoro::Task<ResultMap> refreshSession(bool quick);
    QCoro::Task<ResultMap> getMembership();

    // ---- sign-in flows -----------------------------------------------------
    QCoro::Task<ResultMap> checkAuth(bool quick);
    QCoro::Task<ResultMap> login(QString identifier, QString password);
    QCoro::Task<ResultMap> registerAccount(std::optional<QString> email, QString password,
                                           RegistrationDetails more = {});
    // Single flight: a caller that comes while a guest registration runs
    // gets that registration's result (one guest account, never two).
    QCoro::Task<ResultMap> registerGuest();
    QCoro::Task<ResultMap> sendPasswordResetCode(DeviceMap device, QString email, QString newPassword);
    QCoro::Task<ResultMap> resetPassword(DeviceMap device, QString email, QString newPassword, QString code);
    QCoro::Task<ResultMap> requestAccountDeletionCode(DeviceMap device, QString email, QString password);
    QCoro::Task<ResultMap> deleteAccount(DeviceMap device, QString email, QString password, QString code);
    QCoro::Task<ResultMap> deleteUsernameAccount(DeviceMap device, QString password, QString username);
    QCoro::Task<ResultMap> logout(bool localOnly = false);
    QCoro::Task<ResultMap> loadAuthenticatedData(bool quick = false);

    // ---- catalogue, bonuses and configuration (apiservicecatalogue.cpp) ----
    // The server list: data is the servers in JSON form.
    QCoro::Task<ResultMap> getServers();
    QCoro::Task<ResultMap> getProducts();
    // The user agreement and privacy policy: data {"legals": [the document]}.
    QCoro::Task<ResultMap> getLegalDocuments();
    // Signed in: the user's bonuses; otherwise the public ones.
    QCoro::Task<ResultMap> getBonuses();
    QCoro::Task<ResultMap> claimBonus(QString name);
    // POST "/member": the configuration text (base64 of its JSON).
    QCoro::Task<ApiResponse<QString>> fetchConfig();
    // The bonus list of the last authenticated-data load while it is at most
    // 30 s old.
    std::optional<Json> recentBonusList() const { return m_authData.recentBonusList(); }
    // Sets a member of the current user map (nothing without a user). The
    // map is shared: ApiProvider reads and writes this one.
    void setUserMember(const char *key, Json value);

    // ---- public rule, referral, commission and wallet (apiservicereferral.cpp)
    // The public rule: the first success of the run is kept and answered from
    // then on (a running read is joined); its price maps go to ProductHelper.
    // Data: the rule object.
    QCoro::Task<ResultMap> getPublicRule();
    const std::optional<ResultMap> &publicRuleResult() const { return m_publicRuleResult; }
    // The four referral reads share the five-minute window of the
    // authenticated data: while it is fresh a read with a kept result answers
    // from it (the downline only without a depth, the commission reads only
    // unforced). A rate-limited answer falls back to the kept result.
    QCoro::Task<ResultMap> getReferralCode();
    QCoro::Task<ResultMap> getAffiliateData(std::optional<qint64> depth = std::nullopt);
    QCoro::Task<ResultMap> getCommissionStats(bool force = false);
    QCoro::Task<ResultMap> getCommissionHistory(bool force = false);
    // What the state reads them through: a success with data of its own
    // wording, anything else without data (so a fallback to kept data never
    // reaches the screens as news).
    QCoro::Task<ResultMap> fetchReferralCode();
    QCoro::Task<ResultMap> fetchDownline(qint64 depth);
    QCoro::Task<ResultMap> getReferralStats();
    QCoro::Task<ResultMap> fetchCommissionStats(bool force = false);
    QCoro::Task<ResultMap> fetchCommissionHistory(bool force = false);
    // The wallet's balances (data: the balance in the form the wallet state
    // reads) and its transactions.
    QCoro::Task<ResultMap> getWalletInfo();
    QCoro::Task<ResultMap> getWalletTransactions();
    // ---- devices and orders (apiservicelists.cpp) -------------------------
    // The account's devices (POST "/device"): data {devices, total, offset,
    // limit, device_limit?, fromCache?}. A held or stored list stands in for a
    // failed answer; with neither, the failure's own code comes back.
    QCoro::Task<ResultMap> getDevices();
    // The held device marked current (after a short wait), or 404.
    QCoro::Task<ResultMap> getCurrentDevice();
    // Signs a device out by its serial; never this device.
    QCoro::Task<ResultMap> removeDevice(QString serial);
    // The account's orders (memory only): data {orders, total, offset, limit}.
    QCoro::Task<ResultMap> getOrders();
    QCoro::Task<ResultMap> cancelOrder(QString orderId);

    // ---- notices, tickets and rating (apiservicesupport.cpp) ---------------
    QCoro::Task<ResultMap> getNotices();
    QCoro::Task<ResultMap> getUnreadCount();
    QCoro::Task<ResultMap> markNoticeRead(QString noticeId);
    QCoro::Task<ResultMap> markAllNoticesRead();
    QCoro::Task<ResultMap> publishNotice(QString title, QString content);
    QCoro::Task<ResultMap> getTickets();
    QCoro::Task<ResultMap> createTicket(QString subject, QString content);
    QCoro::Task<ResultMap> replyToTicket(qint64 ticketId, QString response);
    QCoro::Task<ResultMap> submitRating(qint64 stars);
    QCoro::Task<ResultMap> getRating();

    // ---- state -------------------------------------------------------------
    bool isAuthenticated() const { return m_token.has_value() && m_currentUser.has_value(); }
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<Json> &currentUser() const { return m_currentUser; }
    const std::optional<QString> &currentDeviceId() const { return m_currentDeviceId; }
    const std::optional<DeviceMap> &deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(const std::optional<DeviceMap> &info) { m_deviceInfo = info; }
    const Json &devices() const { return m_devices; }
    void setDevices(Json devices); // sends them on deviceEvent
    const Json &orders() const { return m_orders; }
    // The device limit the server last sent.
    const std::optional<qint64> &deviceLimit() const { return m_deviceLimit; }
    const std::optional<ResultMap> &membershipResult() const { return m_authData.membershipResult(); }
    const std::optional<Json> &bonusStatus() const { return m_authData.bonusStatus(); }
    const std::optional<UtcTime> &bonusStatusFetchedAt() const { return m_authData.bonusStatusFetchedAt(); }
    const std::optional<Json> &restoredUser() const { return m_restoredUser; }
    bool restoredFromStorage() const { return m_restoredFromStorage; }
    int authFlowCount() const { return *m_authFlows; }
    bool authDataLoading() const { return m_authData.isLoading(); }
    bool authDataLoaded() const { return m_authData.isLoaded(); }
    bool isAuthDataFresh() const { return m_authData.isFresh(); }
    void markAuthDataFetched() { m_authData.markFetched(); }
    const std::optional<UtcTime> &lastStartupAt() const { return m_startup.lastRunAt(); }
    bool isStartupRunning() const { return m_startup.isRunning(); }
    PreferencesStore *preferences() const { return m_preferences.get(); }
    ApiClient &client() const { return m_client; }
    // Expires when the service goes: work that waits on the network checks
    // it before it touches the service again.
    std::weak_ptr<const char> lifetime() const { return m_life; }

signals:
    // A change of the current user that a flow announces (null: none).
    void userEvent(const Json &user);
    // A new device list, or a new order list (JSON arrays of objects).
    void deviceEvent(const Json &devices);
    void orderEvent(const Json &orders);

private:
    // Counts a running login, registration or password reset for as long as
    // it lives. It shares the count, so that a flow ending after the service
    // went writes nothing into it.
    class AuthFlowGuard
    {
    public:
        explicit AuthFlowGuard(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
        ~AuthFlowGuard() { --*m_count; }
        AuthFlowGuard(const AuthFlowGuard &) = delete;
        AuthFlowGuard &operator=(const AuthFlowGuard &) = delete;

    private:
        std::shared_ptr<int> m_count;
    };

    // What an operation ends with when the service went while it waited.
    static ResultMap closedResult();

    QCoro::Task<ResultMap> registerGuestOnce();
    void setCurrentUser(std::optional<Json> user);
    void announceUser();
    void announceDevices();
    void announceOrders();
    std::optional<Json> storedUser() const;
    UtcTime now() const;
    // The session after a sign-in answer: the token, then the profile.
    struct ProfileStep
    {
        std::optional<ResultMap> failure; // set when the profile step failed
        QString error;                    // why, for the log (never a secret)
        bool replaced = false;            // the token changed while the profile was fetched
    };
    // `failedText` is the result when the profile request raises; a `guest`
    // sign-in stands aside for a session that appeared meanwhile.
    QCoro::Task<ProfileStep> adoptSignIn(QString token, QString failedText, bool guest);
    // The profile step when the service went while it waited.
    static ProfileStep closedStep();
    Json authState(bool authenticated, bool withUser = true) const;
    ResultMap notAuthenticatedResult() const;
    Json sessionData() const; // {token, user}
    // {devices, total, offset 0, limit: the count}, with the limit and the
    // cache flag when asked.
    Json deviceData(bool withLimit, bool fromCache) const;
    // The list stored under user_devices, taken as the held list; false when
    // none decodes.
    bool adoptStoredDevices();
    ResultMap guardedResult(const char *message) const;
    QCoro::Task<> dropSession(bool clearStorage);
    QCoro::Task<ResultMap> finishDeletion(QCoro::Task<ApiResponse<Json>> request);
    // The steps of the start-up sequence that the service runs itself.
    StartupSteps startupSteps();

    ApiClient &m_client;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::optional<QString> m_token;
    std::shared_ptr<int> m_authFlows = std::make_shared<int>(0);
    std::optional<QString> m_currentDeviceId;
    std::optional<DeviceMap> m_deviceInfo;
    std::optional<Json> m_currentUser;
    bool m_streamsOpen = true;
    Json m_devices = Json::array();
    Json m_orders = Json::array();
    std::optional<qint64> m_deviceLimit;
    std::optional<ResultMap> m_affiliateResult;
    std::optional<ResultMap> m_downlineResult;
    std::optional<ResultMap> m_commissionStatsResult;
    std::optional<ResultMap> m_commissionHistoryResult;
    AuthenticatedData m_authData;
    StartupSequence m_startup;
    std::optional<ResultMap> m_publicRuleResult;
    Async::SingleFlight<ResultMap> m_publicRuleFlight;
    std::optional<Json> m_restoredUser;
    // The user map held now is the one restored from storage (not replaced).
    bool m_userIsRestored = false;
    bool m_restoredFromStorage = false;
    Async::SingleFlight<ResultMap> m_sessionRefresh;
    Async::SingleFlight<ResultMap> m_guestRegistration;
    std::function<void()> m_sessionExpiredHandler;
    // Lives as long as the service: an operation that resumes after the
    // service went (its run ended while an answer was on its way) sees it
    // expired and ends without touching the service.
    std::shared_ptr<const char> m_life = std::make_shared<const char>('\0');
};
