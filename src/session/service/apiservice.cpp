/*
 * Holds the signed-in session (token, user and device id) and keeps it in step with the
 * preferences store, the API client and the listeners. initStorage restores a stored session;
 * login, registration and guest sign-up pass their new token to adoptSignIn, which fetches the
 * profile, persists it and announces it. checkAuth confirms a held token, while dropSession and
 * logout take the session down. Coroutines that use members after a suspension first test a
 * weak_ptr to m_life. AuthFlowGuard counts running flows in m_authFlows, so that a session check
 * or guest registration stands back.
 */
#include "apiservice.h"
#include "clienterror.h"

#include "apiclient.h"
#include "appsettings.h"
#include "bonusapi.h"
#include "clock.h"
#include "credentialstore.h"
#include "deviceapi.h"
#include "memberapi.h"
#include "preferences.h"
#include "sessionlog.h"
#include "sessionmessages.h"
#include "startuptrace.h"
#include "storagekeys.h"
#include "tls.h"
#include "userapi.h"

using namespace SessionText;

namespace {

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

// A JSON value written as text: a string as it is, anything else as JSON.
QString jsonText(const Json &value)
{
    // Unwrapped first, because the JSON form of a string carries quotes. The string "42" and the
    // number 42 thus both give 42, which lets ids of either kind be compared.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return JsonText::toQString(value);
}

Json jsonOf(const std::optional<QString> &s)
{
    return s ? Json(s->toStdString()) : Json(nullptr);
}

Json jsonOf(const std::optional<Json> &value)
{
    return value ? *value : Json(nullptr);
}

QString messageOr(const QString &message, const char *fallback)
{
    return message.isEmpty() ? text(fallback) : message;
}


std::optional<QString> nonEmpty(std::optional<QString> s)
{
    if (s && s->isEmpty())
        return std::nullopt;
    return s;
}

// A decoded document that is an object, or none.
std::optional<Json> objectFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    std::optional<Json> parsed = JsonText::parse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

// Types that live in coroutine frames stay out of the anonymous namespace.
namespace ApiServiceDetail {

// What the remote revoke came to: the answer's code and message, or nothing
// when the call raised.
struct RevokeAnswer
{
    // When this is true, code and message keep their defaults and say nothing; the code of 0 must
    // not be read as success.
    bool raised = false;
    qint64 code = 0;
    QString message;
};

} // namespace ApiServiceDetail

using ApiServiceDetail::RevokeAnswer;

// ---- instance ---------------------------------------------------------------

ApiService &ApiService::instance()
{
    // Allocated once and not deleted here, so static destruction at exit does not run the
    // destructor.
    static ApiService *service = new ApiService(ApiClient::instance());
    return *service;
}

// startupSteps is called while members are still being built, so it may only capture this in its
// callbacks and must not use a member itself.
ApiService::ApiService(ApiClient &client, QObject *parent)
    : QObject(parent), m_client(client), m_authData(client), m_startup(startupSteps(), client)
{
}

StartupSteps ApiService::startupSteps()
{
    return {[this] { ensureInitialized(); }, [this] { pushToken(); },
            [this](bool quick) { return refreshSession(quick); }};
}

ApiService::~ApiService()
{
    // Expires the weak pointers held by suspended coroutines, which then return without touching
    // members. The client can outlive this object, so the callback that captures this is removed
    // too.
    m_life.reset();
    m_client.setOnUnauthorized({});
}

// Returned after the service may already be destroyed, so it must not read a member.
ResultMap ApiService::closedResult()
{
    return ResultMap::of(500, text(kSessionServiceClosed));
}

ApiService::ProfileStep ApiService::closedStep()
{
    ProfileStep step;
    step.failure = closedResult();
    step.error = step.failure->message;
    return step;
}

UtcTime ApiService::now() const
{
    return Clock::instance().wallNow();
}

// ---- storage and session housekeeping -----------------------------------

QCoro::Task<> ApiService::initStorage()
{
    const std::weak_ptr<const char> life = m_life;
    std::unique_ptr<PreferencesStore> opened =
        co_await PreferencesStore::open(Preferences::instance(), CredentialStore::instance());
    if (life.expired())
        co_return;
    m_preferences = std::move(opened);
    co_await m_client.awaitNetworkManagerInit();
    if (life.expired())
        co_return;
    // The client is set up only after the wait for its network manager, and before restoreSession
    // pushes the stored token into it. An empty room setting is passed as none.
    m_client.setRoomId(nonEmpty(AppSettings::instance().string(QString::fromLatin1(AppSettings::AccessValue))));
    m_client.setOnUnauthorized([this] { onUnauthorized(); });
    restoreSession();

    if (const auto devices = m_preferences->getString(StorageKeys::userDevices())) {
        std::optional<Json> parsed = JsonText::parse(devices->toUtf8());
        if (parsed && parsed->is_array()) {
            // Entries that are not objects are dropped: markCurrentDevice writes a key into each
            // entry, and a number or string would raise there. Of [{...}, 5], one device remains.
            Json list = Json::array();
            for (const Json &entry : *parsed) {
                if (entry.is_object())
                    list.push_back(entry);
            }
            setDevices(std::move(list));
        }
    }
    if (auto status = objectFromText(m_preferences->getString(StorageKeys::userBonusStatus())))
        m_authData.restoreBonusStatus(std::move(*status));
}

void ApiService::restoreSession()
{
    // A user already held, as from a sign-in that finished while storage was opening, wins over
    // the stored one.
    if (!m_preferences || m_currentUser)
        return;
    const std::optional<QString> storedToken = m_preferences->getString(StorageKeys::authToken());
    const std::optional<QString> userText = m_preferences->getString(StorageKeys::currentUser());
    if (!storedToken || storedToken->isEmpty() || !userText)
        return;
    std::optional<Json> user = objectFromText(userText);
    if (!user)
        return;
    if (!m_token)
        m_token = storedToken;
    // The stored user belongs to the stored token. If a sign-in has set another token meanwhile,
    // pairing it with this user would mix two accounts.
    if (m_token != storedToken)
        return;
    if (!m_currentDeviceId)
        m_currentDeviceId = nonEmpty(m_preferences->getString(StorageKeys::currentDeviceId()));
    // Assigned directly, because setCurrentUser marks a user as not restored. checkAuth needs both
    // the kept copy and the flag to fall back to this user when the server answers with an error
    // other than 401.
    m_currentUser = user;
    m_restoredUser = user;
    m_userIsRestored = true;
    m_restoredFromStorage = true;
    pushToken();
}

void ApiService::ensureInitialized()
{
    // Storage fills only gaps: a token or device id already in memory is kept. The marks are then
    // rebuilt, as the device id may have just become known.
    if (m_preferences) {
        if (!m_token)
            m_token = nonEmpty(m_preferences->getString(StorageKeys::authToken()));
        if (!m_currentDeviceId)
            m_currentDeviceId = nonEmpty(m_preferences->getString(StorageKeys::currentDeviceId()));
    }
    markCurrentDevice();
}

void ApiService::pushToken()
{
    m_client.setToken(m_token);
}

void ApiService::markCurrentDevice()
{
    Json marked = Json::array();
    for (const Json &entry : m_devices) {
        Json copy = entry;
        const auto id = entry.find("id");
        // jsonText lets a numeric id 42 match the held "42". Without a held device id or an id
        // field, the entry is marked false, not left unmarked.
        copy["is_current"] = m_currentDeviceId.has_value() && id != entry.end() && jsonText(*id) == *m_currentDeviceId;
        marked.push_back(std::move(copy));
    }
    m_devices = std::move(marked);
}

QCoro::Task<> ApiService::persistSession()
{
    // Writes only the values that are set and leaves the other keys alone; removal is the work of
    // clearStoredSession. Each write but the last is followed by a life check, because the next
    // step reads members.
    if (!m_preferences)
        co_return;
    const std::weak_ptr<const char> life = m_life;
    if (m_currentUser) {
        co_await m_preferences->setString(StorageKeys::currentUser(), JsonText::toQString(*m_currentUser));
        if (life.expired())
            co_return;
    }
    if (m_token) {
        const QString token = *m_token;
        co_await m_preferences->setString(StorageKeys::authToken(), token);
        if (life.expired())
            co_return;
        co_await m_preferences->setInt(StorageKeys::authTokenTimestamp(), now().millisecondsSinceEpoch());
        if (life.expired())
            co_return;
    }
    if (m_currentDeviceId) {
        const QString id = *m_currentDeviceId;
        co_await m_preferences->setString(StorageKeys::currentDeviceId(), id);
    }
}

QCoro::Task<> ApiService::clearStoredSession()
{
    if (m_preferences) {
        const std::weak_ptr<const char> life = m_life;
        // A key added to persistSession belongs in this list too, or it would survive a sign-out.
        const QStringList keys{StorageKeys::currentUser(),     StorageKeys::authToken(),
                               StorageKeys::currentDeviceId(), StorageKeys::userDevices(),
                               StorageKeys::userBonusStatus(), StorageKeys::authTokenTimestamp()};
        for (const QString &key : keys) {
            co_await m_preferences->remove(key);
            if (life.expired())
                co_return;
        }
    }
    m_authData.forgetBonusStatus();
}

void ApiService::clearUserCaches()
{
    m_affiliateResult.reset();
    m_downlineResult.reset();
    m_commissionStatsResult.reset();
    m_commissionHistoryResult.reset();
    m_authData.clear();
}

void ApiService::closeStreams()
{
    m_streamsOpen = false;
}

void ApiService::onUnauthorized()
{
    // The handler is looked up at the moment of the call, so it can be set or replaced after
    // initStorage has registered this callback.
    if (m_sessionExpiredHandler)
        m_sessionExpiredHandler();
}

void ApiService::setCurrentUser(std::optional<Json> user)
{
    m_currentUser = std::move(user);
    // A user set through here no longer counts as restored, which takes away checkAuth's fallback
    // for a restored user.
    m_userIsRestored = false;
}

void ApiService::setDevices(Json devices)
{
    m_devices = std::move(devices);
    announceDevices();
}

void ApiService::announceUser()
{
    if (m_streamsOpen)
        emit userEvent(jsonOf(m_currentUser));
}

void ApiService::announceDevices()
{
    if (m_streamsOpen)
        emit deviceEvent(m_devices);
}

void ApiService::announceOrders()
{
    if (m_streamsOpen)
        emit orderEvent(m_orders);
}

std::optional<Json> ApiService::storedUser() const
{
    if (!m_preferences)
        return std::nullopt;
    return objectFromText(m_preferences->getString(StorageKeys::currentUser()));
}

// ---- start-up ---------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::refreshSession(bool quick)
{
    return m_sessionRefresh.run(std::function<QCoro::Task<ResultMap>()>([this, quick] { return checkAuth(quick); }));
}


// ---- the session check --------------------------------------------------

Json ApiService::authState(bool authenticated, bool withUser) const
{
    Json d = Json::object();
    d["authenticated"] = authenticated;
    if (withUser)
        d["user"] = jsonOf(m_currentUser);
    return d;
}

ResultMap ApiService::notAuthenticatedResult() const
{
    return ResultMap::of(0, text(kNotAuthenticated), authState(false, false));
}

Json ApiService::sessionData() const
{
    Json d = Json::object();
    d["token"] = jsonOf(m_token);
    d["user"] = jsonOf(m_currentUser);
    return d;
}

ResultMap ApiService::guardedResult(const char *message) const
{
    ResultMap r = ResultMap::of(0, text(message), sessionData());
    // Code 0 alone would read as a created account; the flag tells the caller that registration
    // stood back for another session.
    r.guarded = true;
    return r;
}

QCoro::Task<ResultMap> ApiService::checkAuth(bool quick)
{
    // Checking during a sign-in would race with the token it is about to set, so the answer is the
    // present state, with code 0.
    if (authFlowCount() > 0)
        co_return ResultMap::of(0, text(kAuthFlowInProgress), authState(isAuthenticated()));

    // The order matters: storage may supply the token, the client must carry it for the profile
    // request, and the copy taken next is what the state is compared with after the wait.
    ensureInitialized();
    pushToken();
    const std::optional<QString> checkedToken = m_token;
    const std::weak_ptr<const char> life = m_life;

    if (!checkedToken) {
        if (std::optional<Json> cached = storedUser()) {
            setCurrentUser(std::move(cached));
            announceUser();
            co_return ResultMap::of(0, text(kUserCachedNotAuthenticated), authState(false));
        }
        if (m_preferences && m_preferences->getString(StorageKeys::currentUser())) {
            // storedUser gave nothing though the key exists, so its text is not a JSON object; it
            // is removed to keep later checks from parsing it again.
            co_await m_preferences->remove(StorageKeys::currentUser());
            if (life.expired())
                co_return closedResult();
        }
        co_return notAuthenticatedResult();
    }

    // A check that raises (no endpoint, say) leaves `answer` empty.
    std::optional<ApiResponse<UserProfile>> answer;
    try {
        UserApi api(m_client);
        answer = co_await api.getProfile(quick);
    } catch (const std::exception &) {
    }
    if (life.expired())
        co_return closedResult();

    // The answer is about checkedToken. If a sign-in or sign-out replaced the token during the
    // request, applying it would overwrite the newer state, so it is discarded.
    if (m_token != checkedToken || authFlowCount() > 0)
        co_return ResultMap::of(0, text(kSessionChangedDuringCheck), authState(isAuthenticated()));

    if (answer) {
        if (answer->code == 0 && answer->data) {
            setCurrentUser(answer->data->toJson());
            // The profile decides the device id, even to none. It is set before marking and
            // persisting, and listeners hear of the user only after storage is written.
            m_currentDeviceId = answer->data->device ? std::optional<QString>(answer->data->device->id)
                                                     : std::nullopt;
            markCurrentDevice();
            co_await persistSession();
            if (life.expired())
                co_return closedResult();
            announceUser();
            co_return ResultMap::of(0, text(kAuthenticationValid), authState(true));
        }
        // Read before dropSession, which clears both of the values it rests on. A rejected session
        // that was only restored is reported with code 0 as not signed in; one that had been
        // confirmed is reported as 401.
        const bool restored = m_restoredUser.has_value() && m_userIsRestored;
        if (answer->code == 401) {
            // The server rejected the token: the session ends here, token and
            // all, whether it came from storage or from a sign-in.
            co_await dropSession(true);
            if (life.expired())
                co_return closedResult();
            announceUser();
            if (restored)
                co_return notAuthenticatedResult();
            co_return ResultMap::of(401, text(kAuthenticationExpired), authState(false, false));
        }
        if (restored) {
            // Another server error does not end a restored session. An answer with code 503, for
            // instance, comes back as code 0 with authenticated and cached both true.
            Json d = authState(true);
            d["cached"] = true;
            co_return ResultMap::of(0, text(kUsingCachedAuthentication), d);
        }
        co_return notAuthenticatedResult();
    }

    // The check itself failed: the server said nothing about the session, so
    // it stays as stored.
    if (m_token) {
        if (std::optional<Json> cached = storedUser()) {
            // Setting the same user again would clear m_userIsRestored and with it the fallback
            // above, so an unchanged restored user is left alone.
            if (!(m_userIsRestored && m_currentUser == cached))
                setCurrentUser(std::move(cached));
            announceUser();
            Json d = authState(true);
            d["cached"] = true;
            co_return ResultMap::of(0, text(kUsingCachedAuthentication), d);
        }
        if (m_preferences && m_preferences->getString(StorageKeys::currentUser())) {
            co_await m_preferences->remove(StorageKeys::currentUser());
            if (life.expired())
                co_return closedResult();
        }
        setCurrentUser(std::nullopt);
    }
    co_return notAuthenticatedResult();
}

QCoro::Task<> ApiService::dropSession(bool clearStorage)
{
    // Memory and the client's token are cleared before any suspension, so code that runs while
    // storage is being emptied already sees no session. logout resets the same fields, so a new
    // session field belongs in both.
    setCurrentUser(std::nullopt);
    m_token.reset();
    m_currentDeviceId.reset();
    m_restoredUser.reset();
    m_restoredFromStorage = false;
    pushToken();
    if (clearStorage)
        co_await clearStoredSession();
}

// ---- sign-in ----------------------------------------------------------------

QCoro::Task<ApiService::ProfileStep> ApiService::adoptSignIn(QString token, QString failedText, bool guest)
{
    ProfileStep step;
    // The token must be in place and pushed before getProfile, which asks for the new account's
    // profile. It is not stored yet: persistSession does that once the profile has come.
    m_token = token;
    pushToken();
    const std::weak_ptr<const char> life = m_life;

    std::optional<ApiResponse<UserProfile>> profile;
    std::optional<QString> failure;
    try {
        UserApi api(m_client);
        profile = co_await api.getProfile(false);
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    if (life.expired())
        co_return closedStep();

    // A guest account stands aside for a session that came meanwhile.
    if (guest && (m_token != token || authFlowCount() > 0)) {
        // Here the count can only come from another flow, because registerGuestOnce does not count
        // itself. Nothing is reset, since the state now belongs to the other session.
        step.replaced = true;
        co_return step;
    }
    if (profile && profile->code == 0 && profile->data) {
        setCurrentUser(profile->data->toJson());
        m_currentDeviceId = profile->data->device ? std::optional<QString>(profile->data->device->id) : std::nullopt;
        co_await persistSession();
        if (life.expired())
            co_return closedStep();
        announceUser();
        co_return step;
    }

    // Without a profile there is no session: the new token goes, and so does
    // what was held or stored for an earlier one (its token was replaced).
    if (m_token == token) {
        // Taken before the session is dropped: listeners hear of a change only if there was a user
        // to lose. A token that differs from ours belongs to a newer session, which stays
        // untouched.
        const bool hadUser = m_currentUser.has_value();
        co_await dropSession(true);
        if (life.expired())
            co_return closedStep();
        if (hadUser)
            announceUser();
    }
    if (profile) {
        // An answer of 0 without data becomes 500, since 0 would read as success. A 403 with an
        // empty message keeps its code and gets the fallback text.
        step.failure = ResultMap::of(profile->code != 0 ? profile->code : 500,
                                     profile->code != 0 ? messageOr(profile->message, kFailedToRetrieveProfile)
                                                        : text(kFailedToRetrieveProfile));
    } else {
        step.failure = ResultMap::of(500, failedText);
    }
    step.error = failure ? *failure : step.failure->message;
    co_return step;
}

QCoro::Task<ResultMap> ApiService::login(QString identifier, QString password)
{
    // Counted until the coroutine ends, the profile request included, so that checkAuth does not
    // replace the session halfway through.
    AuthFlowGuard counting(m_authFlows);
    const std::weak_ptr<const char> life = m_life;
    std::optional<QString> failure;
    try {
        const QString id = identifier.trimmed();
        // (Built apart: GCC 12 destroys temporaries of a conditional
        // expression twice when they sit in a co_await expression.)
        std::optional<QString> email;
        std::optional<QString> username;
        if (id.contains(QLatin1Char('@')))
            email = id;
        else
            username = id;
        AuthApi api(m_client);
        const ApiResponse<AuthResponse> r = co_await api.login(m_deviceInfo, password, email, username);
        if (life.expired())
            co_return closedResult();
        if (r.code == 0 && r.data && !r.data->token.isEmpty()) {
            // If the service went away during this call, the step comes from closedStep and
            // carries a failure, so the first return is taken before any member is read.
            const ProfileStep step = co_await adoptSignIn(r.data->token, text(kProfileAfterLoginFailed), false);
            if (step.failure)
                co_return *step.failure;
            if (life.expired())
                co_return closedResult();
            co_return ResultMap::of(0, text(kLoginSuccessful), sessionData());
        }
        if (r.code == 0) // an answer without a token signs nobody in
            co_return ResultMap::of(500, text(kLoginFailed));
        co_return ResultMap::of(r.code, messageOr(r.message, kLoginFailed));
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    co_return ResultMap::of(500, text(kLoginErrorPrefix) + failure.value_or(QString()));
}

QCoro::Task<ResultMap> ApiService::registerAccount(std::optional<QString> email, QString password, RegistrationDetails more)
{
    AuthFlowGuard counting(m_authFlows);
    const std::weak_ptr<const char> life = m_life;
    std::optional<QString> failure;
    try {
        // A username takes precedence: the email is dropped, so at most one of the two is sent.
        // Blank optional fields count as not given.
        const std::optional<QString> username = nonEmpty(more.username);
        if (username)
            email.reset();
        const std::optional<QString> code = nonEmpty(more.verificationCode);
        AuthApi api(m_client);
        const ApiResponse<AuthResponse> r = co_await api.registerAccount(m_deviceInfo, email, username, password,
                                                                         code, nonEmpty(more.referrerCode));
        if (life.expired())
            co_return closedResult();
        // Without a code, this 401 means the server wants one, and it is passed on as success so
        // the caller can ask for it. With a code supplied, the same answer is treated as a
        // failure.
        if (r.code == 401 && !code && r.message.toLower().contains(QLatin1String("verification required")))
            co_return ResultMap::of(0, text(kVerificationCodeSent));
        if (r.code == 0 && r.data && !r.data->token.isEmpty()) {
            const ProfileStep step = co_await adoptSignIn(r.data->token, text(kProfileAfterRegistrationFailed), false);
            if (step.failure)
                co_return *step.failure;
            if (life.expired())
                co_return closedResult();
            co_return ResultMap::of(0, text(kRegistrationSuccessful), sessionData());
        }
        if (r.code == 0)
            co_return ResultMap::of(500, text(kRegistrationFailed));
        co_return ResultMap::of(r.code, messageOr(r.message, kRegistrationFailed));
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    co_return ResultMap::of(500, text(kRegistrationErrorPrefix) + failure.value_or(QString()));
}

QCoro::Task<ResultMap> ApiService::registerGuest()
{
    return m_guestRegistration.run(std::function<QCoro::Task<ResultMap>()>([this] { return registerGuestOnce(); }));
}

QCoro::Task<ResultMap> ApiService::registerGuestOnce()
{
    // There is no AuthFlowGuard here: a guest registration yields to other flows, and counting
    // itself would make its own checks see one.
    if (m_token || authFlowCount() > 0)
        co_return guardedResult(kSessionExistsOrEstablishing);

    const std::weak_ptr<const char> life = m_life;
    std::optional<QString> failure;
    try {
        AuthApi api(m_client);
        const DeviceMap device = m_deviceInfo.value_or(DeviceMap());
        const ApiResponse<AuthResponse> r = co_await api.registerGuest(device);
        if (life.expired())
            co_return closedResult();
        // Checked again, because a sign-in may have started or finished during the request. The
        // guest token in the answer is then left unused and the other session stays.
        if (isAuthenticated() || authFlowCount() > 0 || m_token)
            co_return guardedResult(kSessionEstablishedDuringGuest);
        if (r.code == 0 && r.data && !r.data->token.isEmpty()) {
            const QString guestToken = r.data->token;
            const ProfileStep step = co_await adoptSignIn(guestToken, text(kProfileAfterGuestFailed), true);
            if (life.expired())
                co_return closedResult();
            // replaced comes without a failure, so it must be tested before the success path,
            // which would otherwise report a guest session that was not adopted.
            if (step.replaced)
                co_return guardedResult(kSessionReplacedDuringGuest);
            if (step.failure) {
                logSessionWarning(QStringLiteral("[ApiService] Failed to get profile after guest registration: ")
                                  + step.error);
                co_return *step.failure;
            }
            logSessionInfo(QStringLiteral("[ApiService] Guest account created successfully"));
            co_return ResultMap::of(0, text(kGuestCreated), sessionData());
        }
        if (r.code == 0)
            co_return ResultMap::of(500, text(kGuestFailed));
        co_return ResultMap::of(r.code, messageOr(r.message, kGuestFailed));
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    logSessionWarning(QStringLiteral("[ApiService] Guest registration error: ") + failure.value_or(QString()));
    co_return ResultMap::of(500, text(kGuestErrorPrefix) + failure.value_or(QString()));
}

// ---- password reset and account deletion -------------------------------

namespace {

bool asksForVerification(qint64 code, const QString &message)
{
    // The code alone is not enough: a 401 counts only if its message contains "verification" in
    // any letter case, so "Verification required" matches and other 401 texts stay failures.
    return code == 401 && message.toLower().contains(QLatin1String("verification"));
}

Json verificationRequired()
{
    Json d = Json::object();
    d["verification_required"] = true;
    return d;
}

} // namespace

QCoro::Task<ResultMap> ApiService::sendPasswordResetCode(DeviceMap device, QString email, QString newPassword)
{
    std::optional<QString> failure;
    try {
        AuthApi api(m_client);
        const ApiResponse<Json> r = co_await api.sendResetCode(device, email, newPassword);
        // A plain success sends the code as well.
        if (asksForVerification(r.code, r.message) || r.code == 0)
            co_return ResultMap::of(0, text(kVerificationCodeSentToEmail), verificationRequired());
        co_return ResultMap::of(r.code, messageOr(r.message, kFailedToSendVerificationCode));
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    co_return ResultMap::of(500, text(kFailedToSendVerificationCodePrefix) + failure.value_or(QString()));
}

QCoro::Task<ResultMap> ApiService::resetPassword(DeviceMap device, QString email, QString newPassword, QString code)
{
    AuthFlowGuard counting(m_authFlows);
    const std::weak_ptr<const char> life = m_life;
    std::optional<QString> failure;
    try {
        AuthApi api(m_client);
        const ApiResponse<Json> r = co_await api.resetPassword(device, email, newPassword, code);
        if (life.expired())
            co_return closedResult();
        if (r.code != 0)
            co_return ResultMap::of(r.code, messageOr(r.message, kPasswordResetFailed));
        if (!r.data) // the password is set; there is no session to take over
            co_return ResultMap::of(0, text(kPasswordResetSuccessful));

        const Json &data = *r.data;
        const auto tokenIt = data.find("token");
        // The token must be a non-empty string, while the id may be any non-null value; a number 7
        // is held as "7".
        const std::optional<QString> token =
            tokenIt != data.end() && tokenIt->is_string() ? nonEmpty(jsonText(*tokenIt)) : std::nullopt;
        const auto idIt = data.find("id");
        const std::optional<QString> id =
            idIt != data.end() && !idIt->is_null() ? std::optional<QString>(jsonText(*idIt)) : std::nullopt;
        if (token) {
            // Adopted before the profile request, so that it runs under the new session, and
            // stored at once where a store is open, so the token is kept even if the profile
            // cannot be fetched.
            m_token = token;
            pushToken();
            if (m_preferences) {
                co_await m_preferences->setString(StorageKeys::authToken(), *token);
                if (life.expired())
                    co_return closedResult();
            }
        }
        if (id) {
            m_currentDeviceId = id;
            if (m_preferences) {
                co_await m_preferences->setString(StorageKeys::currentDeviceId(), *id);
                if (life.expired())
                    co_return closedResult();
            }
        }
        std::optional<ApiResponse<UserProfile>> profile;
        try {
            UserApi users(m_client);
            profile = co_await users.getProfile(false);
        } catch (const std::exception &) {
            // The reset itself succeeded; the profile comes with the next check.
        }
        if (life.expired())
            co_return closedResult();
        if (profile && profile->code == 0 && profile->data) {
            setCurrentUser(profile->data->toJson());
            m_currentDeviceId = profile->data->device ? std::optional<QString>(profile->data->device->id)
                                                      : std::nullopt;
            co_await persistSession();
            if (life.expired())
                co_return closedResult();
            announceUser();
        }
        co_return ResultMap::of(0, text(kPasswordResetSuccessful), data);
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    co_return ResultMap::of(500, text(kPasswordResetErrorPrefix) + failure.value_or(QString()));
}

QCoro::Task<ResultMap> ApiService::requestAccountDeletionCode(DeviceMap device, QString email, QString password)
{
    std::optional<QString> failure;
    try {
        AuthApi api(m_client);
        // Sent without a code. A 401 that asks for verification counts as success, and a plain 0
        // is reported in the same way, with the server's own message if it has one.
        const ApiResponse<Json> r = co_await api.deleteAccount(device, password, email, std::nullopt);
        if (asksForVerification(r.code, r.message))
            co_return ResultMap::of(0, text(kVerificationCodeSentToEmail), verificationRequired());
        if (r.code != 0)
            co_return ResultMap::of(r.code, messageOr(r.message, kFailedToSendVerificationCode));
        co_return ResultMap::of(0, messageOr(r.message, kVerificationCodeSent), verificationRequired());
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    co_return ResultMap::of(500, text(kFailedToSendVerificationCodePrefix) + failure.value_or(QString()));
}

QCoro::Task<ResultMap> ApiService::deleteAccount(DeviceMap device, QString email, QString password, QString code)
{
    AuthApi api(m_client);
    auto done = finishDeletion(api.confirmDeleteAccount(device, email, password, code));
    const ResultMap r = co_await std::move(done);
    co_return r;
}

QCoro::Task<ResultMap> ApiService::deleteUsernameAccount(DeviceMap device, QString password, QString username)
{
    AuthApi api(m_client);
    auto done = finishDeletion(api.deleteAccount(device, password, std::nullopt, username));
    const ResultMap r = co_await std::move(done);
    co_return r;
}

// Both deletions end alike: the server's answer, then a local sign-out.
QCoro::Task<ResultMap> ApiService::finishDeletion(QCoro::Task<ApiResponse<Json>> request)
{
    std::optional<QString> failure;
    try {
        const std::weak_ptr<const char> life = m_life;
        // Awaited inside the try, so a request that raises becomes a 500 result here instead of
        // escaping from either deletion.
        const ApiResponse<Json> r = co_await std::move(request);
        if (r.code != 0)
            co_return ResultMap::of(r.code, messageOr(r.message, kAccountDeletionFailed));
        if (life.expired())
            co_return closedResult();
        // Local only: the server has already accepted the deletion, so the revoke call is skipped.
        co_await logout(true);
        co_return ResultMap::of(0, text(kAccountDeleted), r.data);
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    co_return ResultMap::of(500, text(kAccountDeletionErrorPrefix) + failure.value_or(QString()));
}

// ---- sign-out ---------------------------------------------------------------

namespace {

// A free function with its own copy of the serial, so it touches no member of the service while
// the request runs. Exceptions become a flag, which lets logout go on to the local sign-out.
QCoro::Task<RevokeAnswer> revokeDevice(ApiClient &client, QString serial)
{
    RevokeAnswer out;
    try {
        DeviceApi api(client);
        const ApiResponse<Json> r = co_await api.removeDevice(serial);
        out.code = r.code;
        out.message = r.message;
    } catch (const std::exception &) {
        out.raised = true;
    }
    co_return out;
}

} // namespace

QCoro::Task<ResultMap> ApiService::logout(bool localOnly)
{
    if (!localOnly) {
        ensureInitialized();
        pushToken();
    }
    // The server knows this device by its serial; without one there is
    // nothing to revoke by.
    QString serial;
    if (m_deviceInfo) {
        const QVariant v = m_deviceInfo->value(QStringLiteral("serial"));
        if (v.isValid() && !v.isNull())
            serial = v.toString().trimmed();
    }

    // Starts as true, so a revoke that is not attempted, for want of a serial or token or by
    // choice, still ends in the plain success text.
    bool revoked = true;
    std::optional<QString> reason;
    const std::weak_ptr<const char> life = m_life;
    if (!localOnly && !serial.isEmpty() && m_token) {
        // Bounded by kRevokeLimit, so an unresponsive server cannot hold up the local sign-out.
        const std::optional<RevokeAnswer> answer =
            co_await Async::withTimeLimit(revokeDevice(m_client, serial),
                                          std::chrono::duration_cast<std::chrono::milliseconds>(kRevokeLimit));
        if (life.expired())
            co_return closedResult();
        if (!answer || answer->raised) {
            logSessionWarning(QStringLiteral("[ApiService] Remote logout cleanup failed"));
            revoked = false;
            reason = text(kServerSessionNotRevokedReason);
        } else if (answer->code != 0) {
            // A refusal does not stop the sign-out either. The server's own words become the
            // reason, and a blank message leaves the general text used at the end.
            revoked = false;
            if (!answer->message.trimmed().isEmpty())
                reason = answer->message;
        }
    }

    // Memory is emptied with no suspension in between, then storage, and only then are listeners
    // told, so that they do not hear of a partly cleared session.
    setCurrentUser(std::nullopt);
    m_token.reset();
    m_currentDeviceId.reset();
    m_restoredUser.reset();
    m_restoredFromStorage = false;
    pushToken();
    m_devices = Json::array();
    m_orders = Json::array();
    m_deviceLimit.reset();
    clearUserCaches();
    co_await clearStoredSession();
    if (life.expired())
        co_return closedResult();
    announceUser();
    announceDevices();
    announceOrders();

    // Both outcomes have code 0, as the user is signed out locally either way; just the text tells
    // that the server was not brought to revoke the session.
    if (revoked)
        co_return ResultMap::of(0, text(kLogoutSuccessful));
    co_return ResultMap::of(0, text(kLoggedOutLocallyPrefix) + reason.value_or(text(kServerSessionNotRevoked)));
}

// ---- the signed-in user's membership and bonuses -----------------------

QCoro::Task<ResultMap> ApiService::loadAuthenticatedData(bool quick)
{
    Q_UNUSED(quick)
    if (m_authData.isLoading()) {
        // Waits for the running load by polling, then reports code 0 whatever that load came to; a
        // caller that depends on the data must look at it itself.
        const std::weak_ptr<const char> life = m_life;
        while (m_authData.isLoading()) {
            co_await Async::delay(kBusyPoll);
            if (life.expired())
                co_return closedResult();
        }
        co_return ResultMap::of(0, text(kAlreadyLoading));
    }
    if (m_authData.isLoaded() && m_authData.isFresh())
        co_return ResultMap::of(0, text(kUsingCachedAuthData));
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return ResultMap::of(401, text(kNotAuthenticated));

    // The raw pointer is null while storage has not been opened; the service keeps ownership.
    auto fetch = m_authData.fetch(m_preferences.get());
    const ResultMap r = co_await std::move(fetch);
    co_return r;
}

#include "moc_apiservice.cpp"
