/*
 * Holds the account, membership, shop, server and zone state that a client reads, and fills it
 * from ApiService answers and events and from the SettingsProvider cache. Requests run as
 * coroutines: a public method prepares the device and the tunnel, a guarded body sends the request
 * and writes the members, and notify() announces the result. The provider can be destroyed while a
 * coroutine is suspended, so code that touches members after a co_await tests a QPointer first.
 * The signed-in user itself lives in the service, and membership changes are written back there as
 * well as into the members here. attachSettings() must run before anything can be restored from or
 * saved to the cache.
 */
#include "apiprovider.h"
#include "clienterror.h"

#include "apiclient.h"
#include "apiservice.h"
#include "clock.h"
#include "datehelpers.h"
#include "deviceidentity.h"
#include "guardedcall.h"
#include "pooledhttpclient.h"
#include "settingsprovider.h"

#include <QDebug>

namespace {

// The one status that stopVpnBeforeAuth() and bootstrapGuest() treat as a running tunnel;
// tunnelIsUp() also accepts STARTING.
const char *const kStarted = "STARTED";

// Lenient reader: a value that is not a string, such as a numeric id, is rendered through JsonText
// instead of being dropped. A missing key, a null and a non-object all give an empty string, so a
// caller cannot tell them from an empty value.
QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return QString();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return JsonText::toQString(*it);
}

// Strict counterpart of textOf(): a number or null counts as absent, which lets callers fall
// through to their next source. An empty string still counts as present.
std::optional<QString> optTextOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Only a JSON true gives true; the text "true" and the number 1 both read as false.
bool boolOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-numeric value reads as 0, including digits sent as text. The type is tested
// before get(), which would otherwise throw on a mismatch.
qint64 integerOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    // Fractions are cut toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    return it->is_number_float() ? static_cast<qint64>(it->get<double>()) : it->get<qint64>();
}

// A failure of the transport or the server, after which the last known
// membership still stands.
bool isTransientFailure(qint64 code)
{
    // A 503 is transient, a 401 or 404 is not. Code 0 is not either, so a successful answer
    // without a usable body is handled by membershipBody() like a refusal.
    return code == -1 || code == 408 || code == 429 || code >= 500;
}

// Matches a period of 730, that is 2 x 365. Reading it as a double lets both 730 and 730.0 match,
// while a period sent as text does not.
bool isTwoYearProduct(const Json &product)
{
    const auto it = product.find("period");
    return it != product.end() && it->is_number() && it->get<double>() == 730.0;
}


} // namespace

// An absent reason and an explicit unknown give the same text. The switch has no default, so a
// compiler can warn when a new reason is added without a message; the final return still covers
// such a value.
QString DiscoveryFailureMessages::forReason(const std::optional<DiscoveryFailureReason> &reason) const
{
    if (!reason)
        return unknown;
    switch (*reason) {
    case DiscoveryFailureReason::noNetwork:
        return noNetwork;
    case DiscoveryFailureReason::cloudflareBlocked:
        return cloudflareBlocked;
    case DiscoveryFailureReason::bitlyBlocked:
        return bitlyBlocked;
    case DiscoveryFailureReason::githubBlocked:
        return githubBlocked;
    case DiscoveryFailureReason::serverUnreachable:
        return serverUnreachable;
    case DiscoveryFailureReason::unknown:
        break;
    }
    return unknown;
}

ApiProvider::ApiProvider(ApiService &service, QObject *parent) : QObject(parent), m_service(service)
{
    // Passing this as the context object ends the connection with the provider, so the captured
    // pointer is not used after destruction.
    connect(&m_service, &ApiService::userEvent, this, [this](const Json &user) {
        // The balance follows the user map only when the map carries one.
        if (user.is_object() && user.contains("balance"))
            m_balance = integerOf(user, "balance");
        notify();
    });
    // The event carries the whole list, so the old one is replaced, not merged; the order handler
    // works the same way.
    connect(&m_service, &ApiService::deviceEvent, this, [this](const Json &devices) {
        m_devices = devices;
        notify();
    });
    connect(&m_service, &ApiService::orderEvent, this, [this](const Json &orders) {
        m_orders = orders;
        notify();
    });
    // A session that already exists may have sent its user event before this connection was made,
    // so the balance is read once here. The dereference relies on isAuthenticated() implying a
    // current user.
    if (m_service.isAuthenticated())
        m_balance = integerOf(*m_service.currentUser(), "balance");
}

ApiProvider::~ApiProvider() = default;

// Keeps a plain pointer without taking ownership. Values the settings already hold are applied at
// once, and later ones arrive through the changed signal.
void ApiProvider::attachSettings(SettingsProvider *settings)
{
    m_settings = settings;
    if (!settings)
        return;
    connect(settings, &SettingsProvider::changed, this, &ApiProvider::onSettingsChanged);
    if (settings->deviceInfo())
        m_service.setDeviceInfo(settings->deviceInfo());
    restoreMembershipFromCache();
    restoreZone();
}

void ApiProvider::onSettingsChanged()
{
    // The cache fills in only while no membership is held, so a settings change cannot replace a
    // fresher server answer with an older copy.
    if (!m_forgettingUser && !m_membership && m_settings && m_settings->hasCachedMembership())
        restoreMembershipFromCache();
    restoreZone();
}

// An absent or empty stored zone means automatic choice. This runs on each settings change, so it
// also overwrites a label set through setZoneLabel().
void ApiProvider::restoreZone()
{
    if (!m_settings)
        return;
    const auto zone = m_settings->selectedZone();
    if (zone && !zone->isEmpty()) {
        m_zoneLabel = *zone;
        m_isAutoZone = false;
    } else {
        m_isAutoZone = true;
        m_zoneLabel = QStringLiteral("Auto");
    }
    notify();
}

// The callback is handed to a guarded run that can outlast the provider, so it holds a QPointer
// and does nothing once the provider is gone.
std::function<void(bool)> ApiProvider::generalLoading()
{
    return [self = QPointer<ApiProvider>(this)](bool loading) {
        if (self)
            self->setLoading(loading);
    };
}

void ApiProvider::setLoading(bool loading)
{
    m_isLoading = loading;
    // The error is cleared when loading starts, not when it ends: a message set by the request
    // body has to survive the later switch to false.
    if (loading)
        m_lastError.reset();
    notify();
}

// Clears members only; it neither notifies nor touches the settings. forgetUser() adds the
// settings, and its callers notify once everything is consistent.
void ApiProvider::resetState()
{
    m_devices = Json::array();
    m_orders = Json::array();
    m_products = Json::array();
    m_bonuses = Json::array();
    m_servers = Json::array();
    m_orderFilter = QStringLiteral("all");
    m_deviceLimit.reset();
    m_balance = 0;
    m_serverCountOffset = 50;
    m_membership.reset();
    m_membershipExpiry.reset();
    resetUsage();
    m_lastError.reset();
    m_isLoading = false;
}

void ApiProvider::dispose()
{
    // A second call does nothing, so the streams are closed and the signals cut once.
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    // The streams are closed while the service is still connected, so a signal emitted during
    // closing is still handled. Coroutines already in flight go on afterwards, because they test
    // for the object's existence and not for m_disposed.
    m_service.closeStreams();
    disconnect(&m_service, nullptr, this, nullptr);
}

// ---- getters ---------------------------------------------------------------

const std::optional<Json> &ApiProvider::user() const
{
    // Returns a reference into the service's state, so the value changes with sign-out and with
    // setUserMember(). Take a copy before suspending if the old value is needed.
    return m_service.currentUser();
}

bool ApiProvider::isAuthenticated() const
{
    return m_service.isAuthenticated();
}

bool ApiProvider::hasRestoredSession() const
{
    // Both parts are needed: a session that was restored and then signed out no longer counts.
    return m_service.restoredFromStorage() && m_service.isAuthenticated();
}

bool ApiProvider::isApiUnavailable() const
{
    return m_service.client().isEndpointUnavailable();
}

bool ApiProvider::isGuest() const
{
    return user() && textOf(*user(), "status") == QLatin1String("guest");
}

bool ApiProvider::isAdmin() const
{
    return user() && textOf(*user(), "role") == QLatin1String("admin");
}

// An empty username counts as none. The answer decides which deletion path is allowed and whether
// email() reports an address.
bool ApiProvider::isUsernameAccount() const
{
    const auto name = username();
    return name && !name->isEmpty();
}

std::optional<QString> ApiProvider::username() const
{
    return user() ? optTextOf(*user(), "username") : std::nullopt;
}

std::optional<QString> ApiProvider::email() const
{
    // An account with a username reports no e-mail, even if the user map holds one.
    if (isUsernameAccount() || !user())
        return std::nullopt;
    return optTextOf(*user(), "email");
}

// Tries the name, then the username, then the part of the e-mail before the '@', then a fixed
// word. An empty name still counts as present and is returned as it is.
QString ApiProvider::displayName() const
{
    if (!user())
        return QStringLiteral("User");
    if (const auto name = optTextOf(*user(), "name"))
        return *name;
    if (const auto name = username())
        return *name;
    if (const auto mail = optTextOf(*user(), "email")) {
        const qsizetype at = mail->indexOf(QLatin1Char('@'));
        // With the '@' at index 3, left(3) keeps the three characters before it. Without one the
        // whole text is used, since left(-1) would return everything only by accident of the API.
        return at < 0 ? *mail : mail->left(at);
    }
    return QStringLiteral("User");
}

// The uuid must be text to be accepted. The id fallback goes through textOf(), so a numeric id
// works too.
QString ApiProvider::userUuid() const
{
    if (!user())
        return QString();
    if (const auto uuid = optTextOf(*user(), "uuid"))
        return *uuid;
    if (user()->contains("id") && !(*user())["id"].is_null())
        return textOf(*user(), "id");
    return QString();
}

std::optional<QString> ApiProvider::registrationDate() const
{
    if (!user())
        return std::nullopt;
    if (const auto d = optTextOf(*user(), "registration_date"))
        return d;
    return optTextOf(*user(), "created_at");
}

// Reads the flag in the user map, not m_membership. applyMembership(),
// restoreMembershipFromCache() and clearMembershipState(true) keep that flag in step.
bool ApiProvider::isMembership() const
{
    return user() && boolOf(*user(), "is_membership");
}

std::optional<QString> ApiProvider::token() const
{
    return m_service.token();
}

std::optional<QString> ApiProvider::expiredAt() const
{
    // The user map wins over the parsed expiry. After clearMembershipState(true) it holds an empty
    // string, which is returned as such instead of falling back, and isExpired() then reports
    // true.
    if (user() && user()->is_object() && user()->contains("expired_at") && !(*user())["expired_at"].is_null())
        return textOf(*user(), "expired_at");
    if (m_membershipExpiry)
        return m_membershipExpiry->toIsoString();
    return std::nullopt;
}

bool ApiProvider::isExpired() const
{
    // Backend times without a zone are UTC, like every server time.
    const auto at = expiredAt();
    // An unknown expiry counts as expired, so missing data does not grant access.
    if (!at || at->isEmpty())
        return true;
    return DateHelpers::isExpiredAt(*at);
}

// Returns a copy. The word "all" switches filtering off; other filters must equal the order's
// status exactly, including case, and an order without a status matches no non-empty filter.
Json ApiProvider::filteredOrders() const
{
    if (m_orderFilter == QLatin1String("all"))
        return m_orders;
    Json out = Json::array();
    for (const Json &o : m_orders) {
        if (textOf(o, "status") == m_orderFilter)
            out.push_back(o);
    }
    return out;
}

bool ApiProvider::isCachedMembershipExpired() const
{
    // Without settings there is no cached membership to rely on, so it counts as expired.
    return !m_settings || m_settings->isCachedMembershipExpired();
}

QVariant ApiProvider::serversVariant() const
{
    return jsonToVariant(m_servers);
}

QVariant ApiProvider::productsVariant() const
{
    return jsonToVariant(m_products);
}

QVariant ApiProvider::bonusesVariant() const
{
    return jsonToVariant(m_bonuses);
}

QString ApiProvider::tunnelStatus() const
{
    // With no tunnel attached the status reads as stopped, so callers can compare it without a
    // null test.
    return m_tunnel ? m_tunnel->tunnelStatus() : QStringLiteral("STOPPED");
}

// A starting tunnel counts as up here, so the over-quota configuration refresh is put off in that
// phase too.
bool ApiProvider::tunnelIsUp() const
{
    const QString s = tunnelStatus();
    return s == QLatin1String("STARTING") || s == QLatin1String(kStarted);
}

// ---- account ---------------------------------------------------------------

QCoro::Task<> ApiProvider::stopVpnBeforeAuth()
{
    // toggleTunnel() flips the state, so calling it on a stopped tunnel could start it. A tunnel
    // that is still starting is left alone as well.
    if (!m_tunnel || tunnelStatus() != QLatin1String(kStarted))
        co_return;
    QPointer<ApiProvider> self(this);
    qInfo().noquote() << "[ApiProvider] Stopping KORRIN service before auth API call";
    co_await m_tunnel->toggleTunnel();
    // Polls until the status leaves STARTED, for at most kTunnelStopChecks waits of
    // kTunnelStopPoll each. When the waits run out the caller carries on and no failure is
    // reported. The self test comes first because tunnelStatus() reads a member.
    for (int waits = 0; self && tunnelStatus() == QLatin1String(kStarted)
                        && waits < kTunnelStopChecks;
         ++waits)
        co_await Async::delay(kTunnelStopPoll);
    // The sign-in opens fresh connections, not ones made through the tunnel.
    PooledHttpClient::resetShared();
}

void ApiProvider::prepareDevice(bool withVersion)
{
    if (!m_settings || !m_settings->deviceInfo())
        return;
    // Works on a copy, so the appVersion entry added below does not end up in the map held by the
    // settings.
    DeviceMap device = *m_settings->deviceInfo();
    if (withVersion) {
        const QString version = m_settings->appVersion();
        device.insert(QStringLiteral("appVersion"), version.isEmpty() ? QStringLiteral("unknown") : version);
    }
    m_service.setDeviceInfo(device);
}

// Arguments are taken by value because the coroutine outlives the caller's expression. The order
// matters: the endpoint is checked first so that the tunnel is not stopped for a request that
// cannot be sent, and the device is set before the request that needs it.
QCoro::Task<bool> ApiProvider::login(QString identifier, QString password, LoginTexts texts)
{
    QPointer<ApiProvider> self(this);
    NetworkManager &network = m_service.client().network();
    if (!m_service.client().hasEndpoint()) {
        // Without an endpoint nothing can be sent: make sure a discovery
        // runs, and say so.
        if (!network.isDiscovering())
            m_service.ensureStartup(true);
        // A discovery text, when given, goes ahead of a known failure reason; the general failure
        // text is used only if neither it nor the table of reasons was supplied.
        if (!texts.discovering.isEmpty())
            m_lastError = texts.discovering;
        else if (texts.failures)
            m_lastError = texts.failures->forReason(network.lastFailure()
                                                        ? std::optional(network.lastFailure()->reason)
                                                        : std::nullopt);
        else
            m_lastError = texts.failure;
        notify();
        co_return false;
    }
    co_await stopVpnBeforeAuth();
    if (!self)
        co_return false;
    prepareDevice(true);
    // The lambda is an ordinary function that hands its captures to loginBody() by value, so the
    // body's coroutine frame owns them and does not depend on the lambda staying alive.
    auto call = guardedAccountCall([this, identifier, password, texts] { return loginBody(identifier, password, texts); });
    const bool answer = co_await std::move(call);
    co_return answer;
}

// Shared wrapper for sign-in, registration and password reset. A failed outcome supplies its error
// as m_lastError, while a body that returns false has already set its own message. The result is
// true only when the run succeeded and the body answered true.
QCoro::Task<bool> ApiProvider::guardedAccountCall(std::function<QCoro::Task<bool>()> body)
{
    QPointer<ApiProvider> self(this);
    auto guarded = runGuardedWithLoading<bool>(std::move(body), nullptr, generalLoading(), false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    if (!outcome.isSuccess())
        m_lastError = outcome.error();
    notify();
    co_return outcome.isSuccess() && outcome.data().value_or(false);
}

QCoro::Task<bool> ApiProvider::loginBody(QString identifier, QString password, LoginTexts texts)
{
    QPointer<ApiProvider> self(this);
    // A code of 0 makes the sign-in a success for good: the loading that follows cannot turn it
    // into a failure, not even if the provider is destroyed meanwhile.
    const ResultMap r = co_await m_service.login(identifier, password);
    if (!self)
        co_return false;
    if (r.code == 0) {
        m_service.client().clearLastFailure();
        co_await loadAuthenticatedData(false);
        if (self)
            co_await refreshMembership();
        co_return true;
    }
    const auto &failure = m_service.client().network().lastFailure();
    // For -1 and 408 the recorded discovery failure says more than the generic message, provided
    // there is a record and a table of texts. A 401 with its own message shows that message
    // instead.
    if ((r.code == -1 || r.code == 408) && failure && texts.failures)
        m_lastError = texts.failures->forReason(failure->reason);
    else
        m_lastError = r.message.isEmpty() ? texts.failure : r.message;
    co_return false;
}

// Works in the background: failures are logged and returned as false, without setting m_lastError
// or the general loading flag.
QCoro::Task<bool> ApiProvider::bootstrapGuest()
{
    QPointer<ApiProvider> self(this);
    if (!m_service.client().hasEndpoint()) {
        if (!m_service.client().network().isDiscovering())
            m_service.ensureStartup(true);
        qInfo().noquote() << "[ApiProvider] Cannot create guest account - client not initialized";
        co_return false;
    }
    // Unlike login(), this gives up when the tunnel is running instead of stopping it, so a
    // background step does not cut a live connection.
    if (tunnelStatus() == QLatin1String(kStarted)) {
        qInfo().noquote() << "[ApiProvider] Silent guest bootstrap skipped: tunnel is up";
        co_return false;
    }
    try {
        co_await stopVpnBeforeAuth();
        if (!self)
            co_return false;
        if (m_settings && m_settings->deviceInfo()) {
            prepareDevice(true);
        } else {
            // prepareDevice() needs device information from the settings. Without it the identity
            // is fetched here and the version is added by hand, so the request carries the same
            // appVersion entry on both paths.
            DeviceMap device = (co_await getDeviceIdentity()).toMap();
            if (!self)
                co_return false;
            device.insert(QStringLiteral("appVersion"), m_settings && !m_settings->appVersion().isEmpty()
                                                            ? m_settings->appVersion()
                                                            : QStringLiteral("unknown"));
            m_service.setDeviceInfo(device);
        }
        const ResultMap r = co_await m_service.registerGuest();
        if (!self)
            co_return false;
        // This is tested before the code, whatever the code is. It returns true without loading
        // data, so the caller does not take the stand-down for a failure.
        if (r.guarded.value_or(false)) {
            qInfo().noquote() << "[ApiProvider] Silent guest bootstrap stood down";
            co_return true;
        }
        if (r.code == 0) {
            m_service.client().clearLastFailure();
            co_await loadAuthenticatedData(false);
            // The account exists by now, so the answer stays true even though the provider is gone
            // and the rest is skipped.
            if (!self)
                co_return true;
            co_await refreshMembership();
            if (!self)
                co_return true;
            qInfo().noquote() << "[ApiProvider] Guest account created silently";
            notify();
            co_return true;
        }
        qInfo().noquote() << "[ApiProvider] Silent guest account creation failed: " + r.message;
        co_return false;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[ApiProvider] Silent guest account creation error: " + ClientError::describe(e);
    }
    co_return false;
}

QCoro::Task<bool> ApiProvider::checkAuth(bool quick)
{
    QPointer<ApiProvider> self(this);
    auto guarded = runGuarded<bool>([this, quick] { return checkAuthBody(quick); }, nullptr, false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    // Only a failed run sets an error. A normal "not authenticated" answer returns false and
    // leaves m_lastError as it was.
    if (!outcome.isSuccess()) {
        m_lastError = outcome.error();
        notify();
        co_return false;
    }
    co_return outcome.data().value_or(false);
}

QCoro::Task<bool> ApiProvider::checkAuthBody(bool quick)
{
    QPointer<ApiProvider> self(this);
    const ResultMap r = co_await m_service.refreshSession(quick);
    // Code 0 alone is not enough: the data must be an object whose "authenticated" is a JSON true.
    // The tests run left to right, so the data is dereferenced only when present.
    const bool authenticated = r.code == 0 && r.data && r.data->is_object() && boolOf(*r.data, "authenticated");
    if (authenticated && self)
        co_await loadAuthenticatedData(quick);
    co_return authenticated;
}

// Lets the service load its part, then takes the membership from the stored result instead of
// asking for it a second time. It returns at once without a session, so callers may run it
// unconditionally.
QCoro::Task<> ApiProvider::loadAuthenticatedData(bool quick)
{
    if (!m_service.isAuthenticated())
        co_return;
    QPointer<ApiProvider> self(this);
    co_await m_service.loadAuthenticatedData(quick);
    if (!self)
        co_return;
    const auto &membership = m_service.membershipResult();
    if (membership && membership->code == 0 && membership->data && membership->data->is_object()) {
        try {
            // The data is passed by value because applying it writes to the service that holds the
            // original. A failure is caught here so that the bonuses below are still loaded.
            co_await applyMembership(*membership->data);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[ApiProvider] Membership not applied: " + ClientError::describe(e);
        }
        if (!self)
            co_return;
    }
    // Bonuses are filled in once by this method, from a recent list if the service has one.
    // loadBonuses() swallows its errors, so the flag is set after a failed load as well;
    // claimBonus() and the shop methods still fetch on their own.
    if (!m_bonusesPrimed) {
        if (const auto recent = m_service.recentBonusList()) {
            m_bonuses = *recent;
            m_isLoadingBonuses = false;
        } else {
            co_await loadBonuses();
            if (!self)
                co_return;
        }
        m_bonusesPrimed = true;
    }
    notify();
}

QCoro::Task<ResultMap> ApiProvider::logout(bool localOnly)
{
    QPointer<ApiProvider> self(this);
    ResultMap r = co_await m_service.logout(localOnly);
    // Local state is wiped only on code 0, so after a failed sign-out the user's data here stays
    // as it was.
    if (self && r.code == 0) {
        forgetUser();
        notify();
    }
    co_return r;
}

void ApiProvider::forgetUser()
{
    resetState();
    if (!m_settings)
        return;
    // Clearing the user's data notifies along the way, before the cached
    // membership is gone: the listener must not bring the signed-out
    // user's membership back from it.
    m_forgettingUser = true;
    // The flag covers signals delivered during this call, and resetState() has already emptied
    // m_membership, so without the flag onSettingsChanged() would see its restore condition met.
    m_settings->clearUserData();
    m_forgettingUser = false;
}

QCoro::Task<> ApiProvider::runStartup()
{
    QPointer<ApiProvider> self(this);
    co_await m_service.ensureStartup();
    if (self)
        notify();
}

// Prefers the map from the settings and otherwise asks for the identity, without storing it.
// Nothing here touches the provider after the co_await, so no QPointer is needed.
QCoro::Task<QVariantMap> ApiProvider::deviceForCall()
{
    if (m_settings && m_settings->deviceInfo())
        co_return *m_settings->deviceInfo();
    const DeviceIdentity fresh = co_await getDeviceIdentity();
    co_return fresh.toMap();
}

QCoro::Task<bool> ApiProvider::requestRegistrationCode(QString email, QString password)
{
    // First step of a registration, with no referrer, code or username. True means that the
    // request was accepted, not that an account exists.
    auto run = registration(std::move(email), std::move(password), std::nullopt, std::nullopt, std::nullopt, false);
    const bool sent = co_await std::move(run);
    co_return sent;
}

QCoro::Task<bool> ApiProvider::registerAccount(std::optional<QString> email, QString password,
                                               std::optional<QString> referrerCode,
                                               std::optional<QString> verificationCode,
                                               std::optional<QString> username)
{
    // Second step, with the verification code. The e-mail is optional because an account can be
    // registered with a username instead.
    auto run = registration(std::move(email), std::move(password), std::move(referrerCode),
                            std::move(verificationCode), std::move(username), true);
    const bool registered = co_await std::move(run);
    co_return registered;
}

// Both steps of a registration: the tunnel is stopped and the device named
// (without the app version) before the request.
QCoro::Task<bool> ApiProvider::registration(std::optional<QString> email, QString password,
                                            std::optional<QString> referrerCode,
                                            std::optional<QString> verificationCode,
                                            std::optional<QString> username, bool withCode)
{
    QPointer<ApiProvider> self(this);
    co_await stopVpnBeforeAuth();
    if (!self)
        co_return false;
    QVariantMap device = co_await deviceForCall();
    if (!self)
        co_return false;
    m_service.setDeviceInfo(device);
    // The tunnel and device work above runs before the guarded call, so the loading flag set by
    // generalLoading() covers only the registration request and what follows it.
    auto call = guardedAccountCall([this, email, password, referrerCode, verificationCode, username, withCode] {
        return registerBody(email, password, referrerCode, verificationCode, username, withCode);
    });
    const bool done = co_await std::move(call);
    co_return done;
}

QCoro::Task<bool> ApiProvider::registerBody(std::optional<QString> email, QString password,
                                            std::optional<QString> referrerCode,
                                            std::optional<QString> verificationCode,
                                            std::optional<QString> username, bool withCode)
{
    QPointer<ApiProvider> self(this);
    RegistrationDetails more;
    // In the first step the details stay empty even if the caller passed some.
    if (withCode) {
        more.referrerCode = referrerCode;
        more.verificationCode = verificationCode;
        more.username = username;
    }
    const ResultMap r = co_await m_service.registerAccount(email, password, more);
    if (!self)
        co_return false;
    if (r.code != 0) {
        // The server's message comes first; the fallback depends on the step, since only the
        // second one registers the account.
        m_lastError = !r.message.isEmpty() ? r.message
                      : withCode           ? QStringLiteral("Registration failed")
                                           : QStringLiteral("Failed to send verification code");
        co_return false;
    }
    // The code request ends here; loading user data and claiming bonuses belong to the second
    // step.
    if (!withCode)
        co_return true;
    co_await loadAuthenticatedData();
    if (!self)
        co_return true;
    // The claims' results are ignored, so a refused bonus does not make a finished registration
    // fail. claimBonus() reloads the bonuses and the membership itself, which is why no separate
    // refresh follows. The referral bonus is tried only with a non-empty referrer code.
    co_await claimBonus(QStringLiteral("welcome_bonus"));
    if (self && referrerCode && !referrerCode->isEmpty())
        co_await claimBonus(QStringLiteral("refer_bonus"));
    co_return true;
}

QCoro::Task<ApiProvider::CodeRequest> ApiProvider::sendPasswordResetCode(QString email, QString newPassword)
{
    return requestCode(false, std::move(email), std::move(newPassword));
}

QCoro::Task<ApiProvider::CodeRequest> ApiProvider::requestAccountDeletionCode(QString password)
{
    // Refused before any request is sent. This refusal and the missing e-mail below are reported
    // only in the returned value; m_lastError stays untouched, unlike in deleteAccount().
    if (isUsernameAccount())
        co_return CodeRequest{false, QStringLiteral("This account was registered with a username and is deleted in one step")};
    const std::optional<QString> address = user() ? optTextOf(*user(), "email") : std::nullopt;
    if (!address || address->isEmpty())
        co_return CodeRequest{false, QStringLiteral("User email not found")};
    CodeRequest answer = co_await requestCode(true, *address, std::move(password));
    co_return answer;
}

// Common path for the password reset and the deletion code. Success returns the server's message;
// both failing branches go through m_lastError, which is then also copied into the answer.
QCoro::Task<ApiProvider::CodeRequest> ApiProvider::requestCode(bool forDeletion, QString email, QString password)
{
    QPointer<ApiProvider> self(this);
    const QVariantMap device = co_await deviceForCall();
    if (!self)
        co_return CodeRequest{};
    auto guarded = runGuardedWithLoading<ResultMap>(
        [this, forDeletion, device, email, password] {
            return forDeletion ? m_service.requestAccountDeletionCode(device, email, password)
                               : m_service.sendPasswordResetCode(device, email, password);
        },
        nullptr, generalLoading(), false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return CodeRequest{};
    if (!outcome.isSuccess()) {
        m_lastError = outcome.error();
    } else {
        const ResultMap r = *outcome.data();
        if (r.code == 0)
            co_return CodeRequest{true, r.message};
        m_lastError = r.message.isEmpty() ? QStringLiteral("Failed to send verification code") : r.message;
    }
    notify();
    co_return CodeRequest{false, m_lastError.value_or(QString())};
}

QCoro::Task<bool> ApiProvider::resetPassword(QString email, QString code, QString newPassword)
{
    auto call = guardedAccountCall([this, email, code, newPassword] { return resetBody(email, code, newPassword); });
    const bool reset = co_await std::move(call);
    co_return reset;
}

QCoro::Task<bool> ApiProvider::resetBody(QString email, QString code, QString newPassword)
{
    QPointer<ApiProvider> self(this);
    const QVariantMap device = co_await deviceForCall();
    if (!self)
        co_return false;
    // The service takes the new password before the code, the reverse of this method's own order.
    // Both are QString, so a swap would still compile.
    const ResultMap r = co_await m_service.resetPassword(device, email, newPassword, code);
    if (!self)
        co_return false;
    if (r.code != 0) {
        m_lastError = r.message.isEmpty() ? QStringLiteral("Password reset failed") : r.message;
        co_return false;
    }
    // Depending on the session these calls may do nothing: loadAuthenticatedData() returns without
    // authentication and the membership refresh stops without a token. The reset already counts as
    // done, so their outcome does not alter the result.
    co_await loadAuthenticatedData();
    if (self)
        co_await refreshMembership();
    if (self)
        co_await loadShop();
    co_return true;
}

QCoro::Task<bool> ApiProvider::deleteAccount(QString code, QString password)
{
    // Accounts with a username have no code step and must go through deleteUsernameAccount().
    if (isUsernameAccount()) {
        m_lastError = QStringLiteral("This account was registered with a username and is deleted in one step");
        notify();
        co_return false;
    }
    const std::optional<QString> address = user() ? optTextOf(*user(), "email") : std::nullopt;
    if (!address || address->isEmpty()) {
        m_lastError = QStringLiteral("User email not found");
        notify();
        co_return false;
    }
    const bool done = co_await deletionBody(*address, std::move(code), std::move(password), false);
    co_return done;
}

QCoro::Task<bool> ApiProvider::deleteUsernameAccount(QString password)
{
    const std::optional<QString> name = username();
    if (!name || name->isEmpty()) {
        m_lastError = QStringLiteral("Username not found");
        notify();
        co_return false;
    }
    // The code stays empty because deletionBody() does not pass it on when byUsername is true.
    const bool done = co_await deletionBody(*name, QString(), std::move(password), true);
    co_return done;
}

// `who` is the e-mail address, or the user name for an account without one.
QCoro::Task<bool> ApiProvider::deletionBody(QString who, QString code, QString password, bool byUsername)
{
    QPointer<ApiProvider> self(this);
    const QVariantMap device = co_await deviceForCall();
    if (!self)
        co_return false;
    auto guarded = runGuardedWithLoading<ResultMap>(
        [this, byUsername, device, who, code, password] {
            // The two service calls order their arguments differently: the password comes before
            // the name in one and after the address in the other.
            return byUsername ? m_service.deleteUsernameAccount(device, password, who)
                              : m_service.deleteAccount(device, who, password, code);
        },
        nullptr, generalLoading(), false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    if (!outcome.isSuccess()) {
        m_lastError = outcome.error();
    } else {
        const ResultMap r = *outcome.data();
        if (r.code == 0) {
            // Local data is removed only after the server confirmed the deletion, and before
            // notify(), so listeners read the cleared state.
            forgetUser();
            notify();
            co_return true;
        }
        m_lastError = r.message.isEmpty() ? QStringLiteral("Account deletion failed") : r.message;
    }
    notify();
    co_return false;
}

// ---- membership and configuration -----------------------------------------

void ApiProvider::resetUsage()
{
    m_monthBytes = 0;
    m_capBytes = 0;
    m_showUsageWarning = false;
    m_isOverQuota = false;
    m_allowedCountries.clear();
    m_resetsAt.clear();
}

// Returns the over-quota flag as it was before, so the caller can detect the change from false to
// true. Missing usage resets everything, which also lifts the country restriction.
bool ApiProvider::applyUsage(const Json *usage)
{
    const bool previous = m_isOverQuota;
    if (!usage || !usage->is_object()) {
        resetUsage();
        return previous;
    }
    m_monthBytes = integerOf(*usage, "month_bytes");
    m_capBytes = integerOf(*usage, "cap_bytes");
    m_showUsageWarning = boolOf(*usage, "show_warning");
    m_isOverQuota = boolOf(*usage, "over_quota");
    m_allowedCountries.clear();
    const auto it = usage->find("allowed_countries");
    if (it != usage->end() && it->is_array()) {
        for (const Json &c : *it)
            m_allowedCountries.append(c.is_string() ? QString::fromStdString(c.get<std::string>()) : JsonText::toQString(c));
    }
    m_resetsAt = textOf(*usage, "resets_at");
    return previous;
}

// Writes the same keys that applyUsage() reads, so a cached membership can be read back without
// conversion. A key changed in one must be changed in the other.
Json ApiProvider::usageMap() const
{
    Json countries = Json::array();
    for (const QString &c : m_allowedCountries)
        countries.push_back(c.toStdString());
    return Json{{"month_bytes", m_monthBytes},     {"cap_bytes", m_capBytes},
                {"show_warning", m_showUsageWarning}, {"over_quota", m_isOverQuota},
                {"allowed_countries", countries},  {"resets_at", m_resetsAt.toStdString()}};
}

// touchUser decides whether the user map is corrected too. The cache is dropped in both cases,
// otherwise the next settings change would bring the membership back through onSettingsChanged().
void ApiProvider::clearMembershipState(bool touchUser)
{
    m_membership.reset();
    m_membershipExpiry.reset();
    resetUsage();
    if (touchUser && user()) {
        m_service.setUserMember("is_membership", false);
        m_service.setUserMember("expired_at", "");
    }
    if (m_settings)
        m_settings->clearMembershipCache();
}

// Uses its own loading flag instead of generalLoading(), so a refresh neither shows as general
// loading nor clears m_lastError. If the run fails with an error, the cached membership is put
// back.
QCoro::Task<> ApiProvider::refreshMembership()
{
    QPointer<ApiProvider> self(this);
    auto guarded = runGuardedWithLoading<bool>(
        [this] { return membershipBody(); }, nullptr,
        [self](bool v) {
            if (self) {
                self->m_isMembershipLoading = v;
                self->notify();
            }
        },
        false);
    const auto outcome = co_await std::move(guarded);
    if (self && !outcome.isSuccess())
        restoreMembershipFromCache();
}

QCoro::Task<bool> ApiProvider::membershipBody()
{
    if (!m_service.token())
        co_return true;
    QPointer<ApiProvider> self(this);
    const ResultMap r = co_await m_service.getMembership();
    if (!self)
        co_return true;
    if (r.code == 0 && r.data && r.data->is_object()) {
        const auto status = r.data->find("status");
        // A successful answer without a status means there is no membership, but the fields in the
        // user map are left as they are.
        if (status == r.data->end() || status->is_null())
            clearMembershipState(false);
        else
            co_await applyMembership(*r.data);
        co_return true;
    }
    if (isTransientFailure(r.code)) {
        // Only an answer of the server's clears the membership.
        qInfo().noquote() << QStringLiteral("[ApiProvider] Membership refresh failed (%1); keeping the last one").arg(r.code);
        co_return true;
    }
    // Reached by a definite refusal, such as a 403, and by a code 0 whose data is not an object.
    clearMembershipState(true);
    co_return true;
}

// Parsing comes before the first member is written, so an exception leaves the old membership
// whole. A status that is missing or not text still lets the usage through but keeps the current
// membership, its expiry and the cache.
QCoro::Task<> ApiProvider::applyMembership(Json data)
{
    const auto statusIt = data.find("status");
    const std::optional<QString> status = statusIt != data.end() && statusIt->is_string()
                                              ? std::optional(QString::fromStdString(statusIt->get<std::string>()))
                                              : std::nullopt;
    const QString expiredAt = textOf(data, "expired_at");
    const QString updatedAt = textOf(data, "updated_at");
    const bool paid = boolOf(data, "paid");
    const auto usageIt = data.find("usage");
    const Json *usage = usageIt != data.end() && usageIt->is_object() ? &*usageIt : nullptr;
    // Read the expiry first: an unreadable one fails the whole apply.
    std::optional<UtcTime> expiry;
    if (status && !expiredAt.isEmpty())
        expiry = DateHelpers::parseServerTime(expiredAt);

    // This must run before usageMap() below, which builds the stored copy from the members set
    // here.
    const bool wasOverQuota = applyUsage(usage);
    if (status) {
        // The object is rebuilt from chosen keys instead of storing the answer whole, so other
        // fields do not reach the cache.
        Json m = Json::object();
        m["id"] = data.contains("id") ? data["id"] : Json(nullptr);
        m["status"] = status->toStdString();
        m["expired_at"] = expiredAt.toStdString();
        if (data.contains("created_at"))
            m["created_at"] = data["created_at"];
        m["updated_at"] = updatedAt.toStdString();
        m["paid"] = paid;
        m["usage"] = usageMap();
        m_membership = m;
        m_membershipExpiry = expiry;
        if (user()) {
            // Only the exact status "active" sets the flag; another status clears it even if the
            // expiry lies ahead.
            m_service.setUserMember("is_membership", *status == QLatin1String("active"));
            m_service.setUserMember("expired_at", expiredAt.toStdString());
        }
        if (m_settings)
            m_settings->saveMembershipCache(m);
    }
    // Acts on the change only: false to true refreshes the configuration, true to true does not.
    // With the tunnel up the refresh is remembered, and getConfig() makes up for it once the
    // tunnel is down.
    if (!wasOverQuota && m_isOverQuota) {
        if (tunnelIsUp()) {
            qInfo().noquote() << "[ApiProvider] over-quota config refresh skipped: tunnel is " + tunnelStatus();
            m_overQuotaRefreshPending = true;
        } else {
            // The task is not awaited. A QCoro task starts when it is called and goes on without
            // its handle, so the membership is not held up; fetchConfig() logs its own errors.
            refreshConfig();
        }
    }
    // With no co_await in the body, this statement is what makes the function a coroutine.
    // Exceptions therefore reach the caller at its co_await.
    co_return;
}

void ApiProvider::restoreMembershipFromCache()
{
    if (!m_settings || !m_settings->cachedMembership())
        return;
    Json copy = *m_settings->cachedMembership();
    // The separately stored expiry replaces the one inside the cached object, so both agree from
    // here on.
    const auto expiryText = m_settings->membershipExpiredAt();
    if (expiryText && !expiryText->isEmpty() && copy.is_object())
        copy["expired_at"] = expiryText->toStdString();
    m_membership = copy;
    const Json *usage = copy.is_object() && copy.contains("usage") && copy["usage"].is_object() ? &copy["usage"] : nullptr;
    // The returned flag is ignored on purpose of order: restoring an over-quota state from the
    // cache does not start a configuration refresh.
    applyUsage(usage);
    if (!expiryText || expiryText->isEmpty())
        return;
    // An unreadable expiry returns nothing instead of throwing. The membership and usage stay
    // restored, but the user map is not changed without a date to judge by.
    const auto expiry = DateHelpers::tryParseServerTime(*expiryText);
    if (!expiry)
        return;
    // A cached "active" that ran out an hour ago gives current = false: the user map then says not
    // a member, while m_membership still shows the cached object.
    const bool current = Clock::instance().wallNow() < *expiry;
    if (current)
        m_membershipExpiry = expiry;
    if (user()) {
        m_service.setUserMember("is_membership", textOf(copy, "status") == QLatin1String("active") && current);
        m_service.setUserMember("expired_at", expiryText->toStdString());
    }
}

// Returns the configuration text, or nothing on failure; errors are logged and not thrown. persist
// also saves the text, and force gives up the short wait that a stored configuration would
// otherwise bring.
QCoro::Task<std::optional<QString>> ApiProvider::fetchConfig(bool persist, bool force)
{
    if (!m_service.token())
        co_return std::nullopt;
    QPointer<ApiProvider> self(this);
    try {
        ApiClient &client = m_service.client();
        if (!client.hasEndpoint()) {
            const bool stored = m_settings && m_settings->encodedConfig() && !m_settings->encodedConfig()->isEmpty();
            if (stored && persist && !force) {
                // A stored configuration can start the tunnel: wait for the
                // discovery only a short while.
                auto startup = [](ApiService *service) -> QCoro::Task<bool> {
                    // The service comes in as a parameter and not as a capture: parameters are
                    // kept in the coroutine frame, whereas captures live in the lambda and would
                    // be gone if the startup ran on past the time limit.
                    co_await service->ensureStartup(true);
                    co_return true;
                };
                const auto done = co_await Async::withTimeLimit(startup(&m_service), kStartupWait);
                // Startup can finish without finding an endpoint, so that is tested as well as the
                // time limit. An empty answer lets getConfig() fall back on the stored text.
                if (!self || !done || !m_service.client().hasEndpoint())
                    co_return std::nullopt;
            } else {
                co_await m_service.ensureStartup(true);
                if (!self)
                    co_return std::nullopt;
            }
        }
        const ApiResponse<QString> r = co_await m_service.fetchConfig();
        if (!self)
            co_return std::nullopt;
        // An empty text counts as a failure even with code 0, so it cannot overwrite a stored
        // configuration.
        if (r.code == 0 && r.data && !r.data->isEmpty()) {
            const QString text = *r.data;
            if (persist && m_settings) {
                co_await m_settings->saveEncodedConfig(text);
                if (!self)
                    co_return std::nullopt;
                // Cleared only after the save. A fetch without persist, or one that fails, leaves
                // the pending refresh in place for a later getConfig().
                m_overQuotaRefreshPending = false;
            }
            notify();
            co_return text;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error fetching config: " + ClientError::describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ApiProvider::refreshConfig()
{
    // Forced, so it waits for the whole startup even when a usable configuration is stored.
    return fetchConfig(true, true);
}

QCoro::Task<std::optional<QString>> ApiProvider::getConfig()
{
    // A copy taken before the suspension, so the fallback below needs neither the settings nor the
    // provider.
    const std::optional<QString> stored = m_settings ? m_settings->encodedConfig() : std::nullopt;
    const bool stale = !m_settings || m_settings->isEncodedConfigStale();
    // A pending over-quota refresh makes even a fresh configuration count as outdated, but only
    // once the tunnel is down.
    const bool needed = stale || (m_overQuotaRefreshPending && !tunnelIsUp());
    if (stored && !stored->isEmpty() && !needed)
        co_return stored;
    const std::optional<QString> fetched = co_await fetchConfig(true, false);
    if (fetched && !fetched->isEmpty())
        co_return fetched;
    // An outdated configuration is better than none: if the stored text is stale and the fetch
    // fails, the stored text is still returned.
    if (stored && !stored->isEmpty())
        co_return stored;
    co_return std::nullopt;
}

QCoro::Task<> ApiProvider::saveConfig(QString text)
{
    QPointer<ApiProvider> self(this);
    if (m_settings)
        co_await m_settings->saveEncodedConfig(text);
    if (self)
        notify();
}

// ---- bonuses and shop ------------------------------------------------------

Json ApiProvider::bonusListFrom(const Json &data)
{
    // Accepts a bare array or an object with a "bonuses" array; other shapes give an empty list.
    const Json *list = nullptr;
    if (data.is_array())
        list = &data;
    else if (data.is_object() && data.contains("bonuses") && data["bonuses"].is_array())
        list = &data["bonuses"];
    Json out = Json::array();
    if (list) {
        // An entry that is not an object becomes an empty object, so positions and count are kept:
        // [{"a":1}, 7] turns into [{"a":1}, {}].
        for (const Json &b : *list)
            out.push_back(b.is_object() ? b : Json::object());
    }
    return out;
}

// A failed load empties the list here, whereas loadShopBonuses() keeps the old one.
QCoro::Task<> ApiProvider::loadBonuses()
{
    QPointer<ApiProvider> self(this);
    m_isLoadingBonuses = true;
    notify();
    try {
        const ResultMap r = co_await m_service.getBonuses();
        if (!self)
            co_return;
        if (r.code != 0 || !r.data) {
            m_bonuses = Json::array();
        } else {
            m_bonuses = bonusListFrom(*r.data);
            // This method caches the list only while nobody is signed in; loadShopBonuses() caches
            // it in either case.
            if (m_settings && !m_bonuses.empty() && !m_service.isAuthenticated())
                m_settings->saveBonusesCache(m_bonuses);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error loading bonuses: " + ClientError::describe(e);
        if (self)
            m_bonuses = Json::array();
    }
    // Runs after success and after a caught error alike, so the loading flag does not stay set.
    if (self) {
        m_isLoadingBonuses = false;
        notify();
    }
}

QCoro::Task<bool> ApiProvider::claimBonus(QString name)
{
    if (!m_service.isAuthenticated())
        co_return false;
    QPointer<ApiProvider> self(this);
    bool claimed = false;
    try {
        const ResultMap r = co_await m_service.claimBonus(name);
        claimed = r.code == 0;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error claiming bonus: " + ClientError::describe(e);
    }
    if (!self)
        co_return claimed;
    // The reload follows a refused claim too, so the list shows the server's view in both cases.
    // The return value depends only on the claim itself.
    co_await loadBonuses();
    if (self)
        co_await refreshMembership();
    co_return claimed;
}

QCoro::Task<> ApiProvider::loadProducts()
{
    QPointer<ApiProvider> self(this);
    try {
        const ResultMap r = co_await m_service.getProducts();
        // A refused request keeps the products already shown.
        if (!self || r.code != 0)
            co_return;
        Json list = r.data && r.data->is_array() ? *r.data : Json::array();
        for (const Json &p : list) {
            // One malformed entry rejects the whole list. The exception is caught below, before
            // m_products is replaced, so the previous list stays complete.
            if (!p.is_object())
                throw ClientError(ClientError::Kind::Format, QStringLiteral("a product is not an object"));
        }
        m_products = list;
        // An empty list is shown but not cached, so the last useful list remains available to
        // loadShop().
        if (m_settings && !m_products.empty())
            m_settings->saveProductsCache(m_products);
        notify();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error loading products: " + ClientError::describe(e);
    }
}

QCoro::Task<> ApiProvider::loadShopBonuses()
{
    QPointer<ApiProvider> self(this);
    try {
        const ResultMap r = co_await m_service.getBonuses();
        if (!self || r.code != 0 || !r.data)
            co_return;
        m_bonuses = bonusListFrom(*r.data);
        if (m_settings && !m_bonuses.empty())
            m_settings->saveBonusesCache(m_bonuses);
        notify();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error loading bonuses: " + ClientError::describe(e);
    }
}

QCoro::Task<> ApiProvider::runShopRefresh()
{
    // Both requests go out together.
    QCoro::Task<> products = loadProducts();
    // A QCoro task starts running when it is created, so this request is under way before the
    // first co_await. Awaiting the products directly above would put the two in sequence.
    QCoro::Task<> bonuses = loadShopBonuses();
    co_await std::move(products);
    co_await std::move(bonuses);
}

QCoro::Task<> ApiProvider::refreshShop(bool force)
{
    QPointer<ApiProvider> self(this);
    // The local shared_ptr keeps the latch alive while the running refresh clears the member. A
    // plain caller accepts the result it waited for; a forced one goes on to run a refresh of its
    // own.
    if (auto running = m_runningShopRefresh) {
        co_await running->wait();
        if (!self || !force)
            co_return;
    }
    const UtcTime now = Clock::instance().wallNow();
    // Skips the work while the last refresh is younger than the interval; at exactly the interval
    // it runs again.
    if (!force && m_lastShopRefreshAt && now - *m_lastShopRefreshAt < std::chrono::duration_cast<UtcTime::Duration>(kShopRefreshEvery))
        co_return;
    auto latch = std::make_shared<Latch>();
    m_runningShopRefresh = latch;
    co_await runShopRefresh();
    // Opened before the self test, so waiting callers are released even when the provider has been
    // destroyed.
    latch->open();
    if (!self)
        co_return;
    // Measured from the end of the refresh. Both loads swallow their errors, so a failed attempt
    // also starts a new interval.
    m_lastShopRefreshAt = Clock::instance().wallNow();
    // Only its own latch is removed. A forced waiter released above may already have stored a new
    // one, and clearing that would let a further refresh start beside it.
    if (m_runningShopRefresh == latch)
        m_runningShopRefresh.reset();
}

// Takes each list from memory, then from the cache, then from the network. shown records that at
// least one list came from the first two and may be out of date.
QCoro::Task<> ApiProvider::loadShop()
{
    QPointer<ApiProvider> self(this);
    bool shown = false;
    std::optional<QCoro::Task<>> productLoad;
    std::optional<QCoro::Task<>> bonusLoad;
    if (!m_products.empty()) {
        shown = true;
    } else if (m_settings && m_settings->cachedProducts() && !m_settings->cachedProducts()->empty()) {
        m_products = *m_settings->cachedProducts();
        notify();
        shown = true;
    } else {
        // The load starts here and is awaited further down, so products and bonuses can be fetched
        // at the same time.
        productLoad.emplace(loadProducts());
    }
    if (!m_bonuses.empty()) {
        shown = true;
    } else if (m_settings && m_settings->cachedBonuses() && !m_settings->cachedBonuses()->empty()) {
        m_bonuses = *m_settings->cachedBonuses();
        notify();
        shown = true;
    } else {
        bonusLoad.emplace(loadShopBonuses());
    }
    if (productLoad)
        co_await std::move(*productLoad);
    if (bonusLoad)
        co_await std::move(*bonusLoad);
    // When both lists were just requested from the network there is nothing older to refresh.
    if (!self || !shown)
        co_return;
    bool twoYear = false;
    for (const Json &p : m_products)
        twoYear = twoYear || isTwoYearProduct(p);
    // The refresh starts either way, subject to its interval. Periods of 30 and 365 contain no
    // 730, so the caller waits for the new list; with 365 and 730 it returns at once and the
    // refresh goes on in the background.
    QCoro::Task<> refresh = refreshShop(false);
    if (!m_products.empty() && !twoYear)
        co_await std::move(refresh);
}

// ---- servers and zone ------------------------------------------------------

QCoro::Task<bool> ApiProvider::serversRun()
{
    QPointer<ApiProvider> self(this);
    const ResultMap r = co_await m_service.getServers();
    if (!self)
        co_return true;
    Json built = Json::array();
    // Another code or shape leaves built empty, and the servers already shown are kept.
    if (r.code == 0 && r.data && r.data->is_array()) {
        for (const Json &s : *r.data) {
            const QString city = textOf(s, "city");
            const QString country = textOf(s, "country");
            Json row = Json::object();
            row["id"] = textOf(s, "zone").toStdString();
            row["country"] = country.toStdString();
            row["city"] = city.toStdString();
            row["zone"] = textOf(s, "zone").toStdString();
            row["addr"] = textOf(s, "addr").toStdString();
            row["premium"] = boolOf(s, "premium");
            // City "Paris" and country "France" give "Paris, France".
            row["name"] = (city + QStringLiteral(", ") + country).toStdString();
            built.push_back(row);
        }
    }
    if (!built.empty()) {
        m_servers = built;
        if (m_settings)
            m_settings->saveServerListCache(built);
    }
    // True even when the server refused, so loadServers() reports an error only for a run that
    // failed with an exception.
    co_return true;
}

QCoro::Task<> ApiProvider::loadServers()
{
    QPointer<ApiProvider> self(this);
    // The cached list is shown first, so there is something to choose from while the request runs.
    if (m_settings && m_settings->serverList() && m_settings->serverList()->is_array()
        && !m_settings->serverList()->empty()) {
        m_servers = *m_settings->serverList();
        notify();
    }
    auto guarded = runGuardedWithLoading<bool>([this] { return serversRun(); }, nullptr,
                                               [self](bool) {
                                                   // The loading value is ignored and the general flag
                                                   // stays untouched. serversRun() does not notify by
                                                   // itself, so its new rows are announced through this
                                                   // callback.
                                                   if (self)
                                                       self->notify();
                                               },
                                               false);
    const auto outcome = co_await std::move(guarded);
    // The error is reported only if there is no list at all; an older one is shown without
    // complaint.
    if (self && !outcome.isSuccess() && m_servers.empty()) {
        m_lastError = QStringLiteral("Failed to load servers");
        notify();
    }
}

bool ApiProvider::isCountryBlocked(const QString &code) const
{
    // Blocks only over quota and with a known list of allowed countries. With "DE" allowed, "FR"
    // is blocked and "DE" is not; an empty list or an empty code blocks nothing.
    return m_isOverQuota && !code.isEmpty() && !m_allowedCountries.isEmpty() && !m_allowedCountries.contains(code);
}

void ApiProvider::selectZone(const QString &id)
{
    if (id == QLatin1String("Smart")) {
        m_isAutoZone = true;
        m_zoneLabel = QStringLiteral("Auto");
        // Storing no value is what restoreZone() later reads as the automatic choice.
        if (m_settings)
            m_settings->setSelectedZone(std::nullopt);
        notify();
        return;
    }
    // "_Auto" has five characters, so "US_Auto" becomes "US", which is then checked, shown and
    // stored.
    const QString code = id.endsWith(QLatin1String("_Auto")) ? id.chopped(5) : id;
    if (isCountryBlocked(code)) {
        // The recursion is one level deep, because "Smart" is handled and returned from above,
        // before the block test.
        selectZone(QStringLiteral("Smart")); // the automatic choice stands in
        return;
    }
    m_isAutoZone = false;
    m_zoneLabel = code;
    if (m_settings)
        m_settings->setSelectedZone(code);
    notify();
}

void ApiProvider::setZoneLabel(const QString &label)
{
    // Changes the shown text only: neither the stored zone nor m_isAutoZone follows.
    m_zoneLabel = label;
    notify();
}
