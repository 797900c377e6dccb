/*
 * Joins the session service to the state objects that the screens read: service events and
 * finished calls update the states, which then notify. Account actions stop the tunnel where
 * needed, name the device, and send the request through a guarded call that holds the loading flag
 * and the time limit; a success is followed by loading the user's data. The object may be
 * destroyed during any wait, so the coroutines keep a QPointer to it and must check that after
 * each co_await before touching a member.
 */
#include "apiprovider.h"

#include "apiclient.h"
#include "apiservice.h"
#include "clienterror.h"
#include "deviceidentity.h"
#include "guardedcall.h"
#include "pooledhttpclient.h"
#include "sessionlog.h"
#include "settingsprovider.h"

#include <QPointer>

ApiProvider::ApiProvider(ApiService &service, QObject *parent)
    : QObject(parent), m_service(service), m_context(service)
{
    // The order matters: the account and membership states are passed by reference to states made
    // further down, so they have to exist first. All have this object as parent, which deletes
    // them.
    m_account = new AccountState(m_context, this);
    m_membership = new MembershipState(m_context, this);
    m_shop = new ShopState(m_context, *m_membership, this);
    m_servers = new ServersState(m_context, *m_account, *m_membership, this);
    m_legal = new LegalState(m_context, this);
    m_referral = new ReferralState(m_context, *m_account, this);
    m_wallet = new WalletState(m_context, *m_account, this);
    m_devicesOrders = new DevicesOrdersState(m_context, *m_account, this);
    m_support = new SupportState(m_context, *m_account, this);
    // The lists the service restored before this provider was there.
    m_devicesOrders->setDevices(m_service.devices());
    m_devicesOrders->setOrders(m_service.orders());

    // This object is also the context of the connection, so the connection ends with it and the
    // captured pointer is not used afterwards.
    connect(&m_service, &ApiService::userEvent, this, [this](const Json &user) {
        // The balance follows the user map only when the map carries one.
        if (user.is_object() && user.contains("balance"))
            m_account->setBalance(JsonRead::wholeOrZero(user, "balance"));
        // The membership flags live in the same map.
        m_account->notify();
        m_membership->notify();
    });
    connect(&m_service, &ApiService::deviceEvent, this, [this](const Json &devices) {
        m_devicesOrders->setDevices(devices);
        m_devicesOrders->notify();
    });
    connect(&m_service, &ApiService::orderEvent, this, [this](const Json &orders) {
        m_devicesOrders->setOrders(orders);
        m_devicesOrders->notify();
    });
}

ApiProvider::~ApiProvider() = default;

SettingsProvider *ApiProvider::settings() const
{
    return m_context.settings;
}

void ApiProvider::notifyAll()
{
    m_account->notify();
    m_membership->notify();
    m_shop->notify();
    m_servers->notify();
    m_legal->notify();
    m_referral->notify();
    m_wallet->notify();
    m_devicesOrders->notify();
    m_support->notify();
}

void ApiProvider::attachSettings(SettingsProvider *settings)
{
    // Stored before the connection is made, because onSettingsChanged() reads the settings from
    // the context and not from the signal. Passing null only clears the pointer.
    m_context.settings = settings;
    if (!settings)
        return;
    connect(settings, &SettingsProvider::changed, this, &ApiProvider::onSettingsChanged);
    if (settings->deviceInfo())
        m_service.setDeviceInfo(settings->deviceInfo());
    m_membership->restoreMembershipFromCache();
    m_servers->restoreZone();
}

void ApiProvider::onSettingsChanged()
{
    SettingsProvider *settings = m_context.settings;
    // The cache fills a gap and does not replace a membership already held, so an unrelated
    // settings change cannot put older data over a fresh one.
    if (!m_forgettingUser && !m_membership->membership() && settings && settings->hasCachedMembership())
        m_membership->restoreMembershipFromCache();
    m_servers->restoreZone();
}

std::function<void(bool)> ApiProvider::generalLoading()
{
    // Captures the account state weakly and not this object: a guarded call lowers the flag when
    // it ends, which can be after the provider and its states have gone.
    return [account = QPointer<AccountState>(m_account)](bool loading) {
        if (account)
            account->setLoading(loading);
    };
}

void ApiProvider::resetState()
{
    // The legal state is left out, so a sign-out does not touch it. AccountState::reset() is
    // silent, so callers finish with notifyAll().
    m_account->reset();
    m_shop->reset();
    m_servers->reset();
    m_membership->reset();
    m_referral->reset();
    m_wallet->reset();
    m_devicesOrders->reset();
    m_support->reset();
}

void ApiProvider::dispose()
{
    // Makes a second call do nothing. After the first, neither service events nor settings changes
    // reach the states, though the objects themselves live on.
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_context.settings)
        disconnect(m_context.settings, nullptr, this, nullptr);
    m_service.closeStreams();
    disconnect(&m_service, nullptr, this, nullptr);
}

// ---- sign-in ---------------------------------------------------------------

QCoro::Task<> ApiProvider::stopVpnBeforeAuth()
{
    // With no tunnel up there is nothing to wait for, and the pooled connections are kept as well.
    if (!m_context.tunnelStarted())
        co_return;
    QPointer<ApiProvider> self(this);
    logSessionInfo("[ApiProvider] Stopping KORRIN service before auth API call");
    // This is a toggle, so it must only be reached with the tunnel started; on a stopped one it
    // would do the opposite.
    co_await m_context.tunnel->toggleTunnel();
    // Waits at most kTunnelStopChecks polls of kTunnelStopPoll each, then goes on even if the
    // tunnel still reports started. self is tested first because the context read next is a member
    // of this object.
    for (int waits = 0; self && m_context.tunnelStarted() && waits < kTunnelStopChecks; ++waits)
        co_await Async::delay(kTunnelStopPoll);
    // The sign-in opens fresh connections, not ones made through the tunnel.
    PooledHttpClient::resetShared();
}

void ApiProvider::prepareDevice(bool withVersion)
{
    SettingsProvider *settings = m_context.settings;
    if (!settings || !settings->deviceInfo())
        return;
    // A copy, so the version added below does not end up in the settings' own device map.
    DeviceMap device = *settings->deviceInfo();
    if (withVersion) {
        const QString version = settings->appVersion();
        device.insert(QStringLiteral("appVersion"), version.isEmpty() ? QStringLiteral("unknown") : version);
    }
    m_service.setDeviceInfo(device);
}

QCoro::Task<bool> ApiProvider::login(QString identifier, QString password, LoginTexts texts)
{
    QPointer<ApiProvider> self(this);
    NetworkManager &network = m_service.client().network();
    if (!m_service.client().hasEndpoint()) {
        // Without an endpoint nothing can be sent: make sure a discovery
        // runs, and say so.
        if (!network.isDiscovering())
            m_service.ensureStartup(true);
        // The first text that applies wins: the caller's "discovering" text if it has one, then
        // the text for the last failure's reason (or for no known reason), then the general
        // failure text.
        if (!texts.discovering.isEmpty())
            setError(texts.discovering);
        else if (texts.failures)
            setError(texts.failures->forReason(network.lastFailure() ? std::optional(network.lastFailure()->reason)
                                                                     : std::nullopt));
        else
            setError(texts.failure);
        m_account->notify();
        co_return false;
    }
    // Done before the guarded call starts, so the wait for the tunnel neither uses up the 30 s nor
    // shows the loading flag.
    co_await stopVpnBeforeAuth();
    if (!self)
        co_return false;
    // Without device information in the settings this changes nothing, and the service keeps
    // whatever device it had.
    prepareDevice(true);
    auto call = guardedAccountCall([this, identifier, password, texts] { return loginBody(identifier, password, texts); });
    const bool answer = co_await std::move(call);
    co_return answer;
}

// The frame shared by sign-in, registration and password reset: raises the loading flag, which
// also clears the last error, runs the body under the time limit and notifies every state at the
// end. At the limit the body is not stopped, so it must go on checking for itself that this object
// still exists.
QCoro::Task<bool> ApiProvider::guardedAccountCall(std::function<QCoro::Task<bool>()> body)
{
    QPointer<ApiProvider> self(this);
    auto guarded = runGuardedWithLoading<bool>(std::move(body), nullptr, generalLoading(), false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    // Only a time-out or an exception arrives here as a failure. A body that was refused by the
    // backend returns false as a guarded success and has already set its own error, which must not
    // be overwritten.
    if (!outcome.isSuccess())
        setError(outcome.error());
    notifyAll();
    // True needs both: a call that ended in time and a body that answered true. A body answering
    // false gives success with false, hence false.
    co_return outcome.isSuccess() && outcome.data().value_or(false);
}

QCoro::Task<bool> ApiProvider::loginBody(QString identifier, QString password, LoginTexts texts)
{
    QPointer<ApiProvider> self(this);
    const ResultMap r = co_await m_service.login(identifier, password);
    if (!self)
        co_return false;
    if (r.code == 0) {
        // The backend has answered, so an earlier network failure must no longer be reported as
        // the present state.
        m_service.client().clearLastFailure();
        co_await loadAuthenticatedData(false);
        if (self)
            co_await m_membership->refreshMembership();
        // The sign-in itself has succeeded, so the answer stays true even when this object went
        // during the loading.
        co_return true;
    }
    const auto &failure = m_service.client().network().lastFailure();
    // With code -1 or 408 and a recorded network failure, the text for its reason replaces the
    // service's message. Any other code, or a 408 with no recorded failure, shows the message, or
    // the general text when that is empty.
    if ((r.code == -1 || r.code == 408) && failure && texts.failures)
        setError(texts.failures->forReason(failure->reason));
    else
        setError(r.message.isEmpty() ? texts.failure : r.message);
    co_return false;
}

QCoro::Task<bool> ApiProvider::bootstrapGuest()
{
    QPointer<ApiProvider> self(this);
    if (!m_service.client().hasEndpoint()) {
        // The start-up is set going and not awaited. QCoro tasks start running when called, so it
        // proceeds while this attempt answers false; the caller has to try again later.
        if (!m_service.client().network().isDiscovering())
            m_service.ensureStartup(true);
        logSessionInfo("[ApiProvider] Cannot create guest account - client not initialized");
        co_return false;
    }
    // Tested ahead of stopVpnBeforeAuth(), which would otherwise take a running tunnel down for an
    // attempt the user did not ask for.
    if (m_context.tunnelStarted()) {
        logSessionInfo("[ApiProvider] Silent guest bootstrap skipped: tunnel is up");
        co_return false;
    }
    // This path uses no guarded call: it raises no loading flag, sets no limit of its own and only
    // logs failures, so a silent attempt leaves the account's last error alone.
    try {
        co_await stopVpnBeforeAuth();
        if (!self)
            co_return false;
        SettingsProvider *settings = m_context.settings;
        if (settings && settings->deviceInfo()) {
            prepareDevice(true);
        } else {
            DeviceMap device = (co_await getDeviceIdentity()).toMap();
            if (!self)
                co_return false;
            // Read again after the wait, because the settings may have been attached or replaced
            // in the meantime.
            settings = m_context.settings;
            device.insert(QStringLiteral("appVersion"), settings && !settings->appVersion().isEmpty()
                                                            ? settings->appVersion()
                                                            : QStringLiteral("unknown"));
            m_service.setDeviceInfo(device);
        }
        const ResultMap r = co_await m_service.registerGuest();
        if (!self)
            co_return false;
        // The service declined to make a guest. That counts as true although no account was
        // created, so the answer means "nothing went wrong" and not "a guest exists".
        if (r.guarded.value_or(false)) {
            logSessionInfo("[ApiProvider] Silent guest bootstrap stood down");
            co_return true;
        }
        if (r.code == 0) {
            m_service.client().clearLastFailure();
            co_await loadAuthenticatedData(false);
            // From here on the account exists, so losing this object still answers true.
            if (!self)
                co_return true;
            co_await m_membership->refreshMembership();
            if (!self)
                co_return true;
            logSessionInfo("[ApiProvider] Guest account created silently");
            notifyAll();
            co_return true;
        }
        logSessionInfo("[ApiProvider] Silent guest account creation failed: " + r.message);
        co_return false;
    } catch (const std::exception &e) {
        logSessionWarning("[ApiProvider] Silent guest account creation error: " + ClientError::describe(e));
    }
    co_return false;
}

QCoro::Task<bool> ApiProvider::checkAuth(bool quick)
{
    QPointer<ApiProvider> self(this);
    // Runs under the time limit but without the loading flag, so a check does not show up as a
    // running account operation.
    auto guarded = runGuarded<bool>([this, quick] { return checkAuthBody(quick); }, nullptr, false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    // A user who is simply not signed in is no failure here: the body answers false and no error
    // is set.
    if (!outcome.isSuccess()) {
        setError(outcome.error());
        m_account->notify();
        co_return false;
    }
    co_return outcome.data().value_or(false);
}

QCoro::Task<bool> ApiProvider::checkAuthBody(bool quick)
{
    QPointer<ApiProvider> self(this);
    const ResultMap r = co_await m_service.refreshSession(quick);
    // Code 0 alone is not enough. An answer with code 0 and "authenticated" false in its data
    // counts as signed out, and nothing further is loaded.
    const bool authenticated = r.code == 0 && r.data && r.data->is_object() && JsonRead::isTrue(*r.data, "authenticated");
    if (authenticated && self)
        co_await loadAuthenticatedData(quick);
    co_return authenticated;
}

QCoro::Task<> ApiProvider::loadAuthenticatedData(bool quick)
{
    if (!m_service.isAuthenticated())
        co_return;
    QPointer<ApiProvider> self(this);
    // The call's own answer is not used. What the service holds afterwards is read instead, so
    // membership kept from an earlier fetch still gets applied when this one was rate limited.
    co_await m_service.loadAuthenticatedData(quick);
    if (!self)
        co_return;
    const auto &membership = m_service.membershipResult();
    if (membership && membership->code == 0 && membership->data && membership->data->is_object()) {
        // Caught here so that a membership which cannot be applied does not keep the bonuses and
        // notices from loading.
        try {
            co_await m_membership->applyMembership(*membership->data);
        } catch (const std::exception &e) {
            logSessionWarning("[ApiProvider] Membership not applied: " + ClientError::describe(e));
        }
        if (!self)
            co_return;
    }
    co_await m_shop->primeBonuses();
    if (!self)
        co_return;
    // The notices load on their own; nothing waits for them.
    m_support->loadNotices();
    // Does not wait for the notices, so the screens get the membership and bonuses first.
    notifyAll();
}

QCoro::Task<ResultMap> ApiProvider::logout(bool localOnly)
{
    QPointer<ApiProvider> self(this);
    ResultMap r = co_await m_service.logout(localOnly);
    // The user's data is dropped only on code 0; with any other code the states keep what they
    // show. The caller gets the service's answer either way, even when this object has gone.
    if (self && r.code == 0) {
        forgetUser();
        notifyAll();
    }
    co_return r;
}

void ApiProvider::forgetUser()
{
    // Goes first, which leaves no membership held. That is the very condition under which
    // onSettingsChanged() would restore one, hence the flag around the clearing below.
    resetState();
    if (!m_context.settings)
        return;
    // Clearing the user's data notifies along the way, before the cached
    // membership is gone: the listener must not bring the signed-out
    // user's membership back from it.
    m_forgettingUser = true;
    m_context.settings->clearUserData();
    m_forgettingUser = false;
}

QCoro::Task<> ApiProvider::runStartup()
{
    QPointer<ApiProvider> self(this);
    co_await m_service.ensureStartup();
    if (self)
        notifyAll();
}

QCoro::Task<QVariantMap> ApiProvider::deviceForCall()
{
    // Prefers the device the settings already know and asks for a fresh identity only without one.
    // Nothing of this object is used after the wait, so the check is left to the callers.
    if (m_context.settings && m_context.settings->deviceInfo())
        co_return *m_context.settings->deviceInfo();
    const DeviceIdentity fresh = co_await getDeviceIdentity();
    co_return fresh.toMap();
}

// ---- registration, password reset and deletion ------------------------------

QCoro::Task<bool> ApiProvider::requestRegistrationCode(QString email, QString password)
{
    // Lowered before the request, so a failed or refused one cannot leave the flag of an earlier
    // request standing.
    m_registeredWithoutCode = false;
    auto run = registration(std::move(email), std::move(password), std::nullopt, std::nullopt, std::nullopt, false);
    const bool sent = co_await std::move(run);
    co_return sent;
}

QCoro::Task<bool> ApiProvider::registerAccount(std::optional<QString> email, QString password,
                                               std::optional<QString> referrerCode,
                                               std::optional<QString> verificationCode,
                                               std::optional<QString> username)
{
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
    // The service takes the device from here, since the registration call itself is not given one.
    m_service.setDeviceInfo(device);
    // The captures are copies because the body can outlive this coroutine's wait: at the limit it
    // runs on with its own values.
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
    // The code step sends these details empty, whatever it was given; only the second step fills
    // them in.
    if (withCode) {
        more.referrerCode = referrerCode;
        more.verificationCode = verificationCode;
        more.username = username;
    }
    const ResultMap r = co_await m_service.registerAccount(email, password, more);
    if (!self)
        co_return false;
    if (r.code != 0) {
        setError(!r.message.isEmpty() ? r.message
                 : withCode           ? QStringLiteral("Registration failed")
                                      : QStringLiteral("Failed to send verification code"));
        co_return false;
    }
    // A server that registers at once answers the code request with a
    // session: that is a finished registration.
    const bool signedIn = r.data.has_value() && m_service.isAuthenticated();
    // Two outcomes of the code step: with code 0 and no session it ends here as "code sent"; with
    // a session it carries on as a finished registration, loading data and claiming the bonus, and
    // the flag lets the caller skip the code entry.
    if (!withCode) {
        m_registeredWithoutCode = signedIn;
        if (!signedIn)
            co_return true;
    }
    co_await loadAuthenticatedData();
    if (!self)
        co_return true;
    // The answer to a claim is not looked at, so a refused bonus leaves the registration a
    // success. The claim comes after the data is loaded, and the referral bonus is tried only with
    // a non-empty referrer code.
    co_await m_shop->claimBonus(QStringLiteral("welcome_bonus"));
    if (self && referrerCode && !referrerCode->isEmpty())
        co_await m_shop->claimBonus(QStringLiteral("refer_bonus"));
    co_return true;
}

QCoro::Task<ApiProvider::CodeRequest> ApiProvider::sendPasswordResetCode(QString email, QString newPassword)
{
    return requestCode(false, std::move(email), std::move(newPassword));
}

QCoro::Task<ApiProvider::CodeRequest> ApiProvider::requestAccountDeletionCode(QString password)
{
    // Both refusals in this method are given in the answer alone. Unlike deleteAccount(), it does
    // not set the account's last error for them.
    if (m_account->isUsernameAccount())
        co_return CodeRequest{false, QStringLiteral("This account was registered with a username and is deleted in one step")};
    const std::optional<QString> address = m_account->mailAddress();
    if (!address || address->isEmpty())
        co_return CodeRequest{false, QStringLiteral("User email not found")};
    CodeRequest answer = co_await requestCode(true, *address, std::move(password));
    co_return answer;
}

QCoro::Task<ApiProvider::CodeRequest> ApiProvider::requestCode(bool forDeletion, QString email, QString password)
{
    QPointer<ApiProvider> self(this);
    // Asked for before the guarded call, so a slow device lookup does not count towards the 30 s.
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
        setError(outcome.error());
    } else {
        // A guarded success only says that an answer came in time; its code still decides. A 429
        // with a message, for instance, becomes a refusal carrying that message.
        const ResultMap r = *outcome.data();
        if (r.code == 0)
            co_return CodeRequest{true, r.message};
        setError(r.message.isEmpty() ? QStringLiteral("Failed to send verification code") : r.message);
    }
    // Lowering the loading flag has already notified, but before the error was set, so the text
    // needs a notification of its own.
    m_account->notify();
    co_return CodeRequest{false, m_account->lastErrorText()};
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
    // Asked for inside the guarded body, so here the device lookup does count towards the 30 s.
    const QVariantMap device = co_await deviceForCall();
    if (!self)
        co_return false;
    // The service takes the new password before the code, the reverse of this method's parameters.
    // Both are strings, so a swap would compile unnoticed.
    const ResultMap r = co_await m_service.resetPassword(device, email, newPassword, code);
    if (!self)
        co_return false;
    if (r.code != 0) {
        setError(r.message.isEmpty() ? QStringLiteral("Password reset failed") : r.message);
        co_return false;
    }
    // Returns at once when the reset left no session, yet the membership and shop are asked for
    // all the same.
    co_await loadAuthenticatedData();
    if (self)
        co_await m_membership->refreshMembership();
    if (self)
        co_await m_shop->loadShop();
    co_return true;
}

QCoro::Task<bool> ApiProvider::deleteAccount(QString code, QString password)
{
    // An account with a user name must go through deleteUsernameAccount(), which needs no code, so
    // it is turned away before anything is sent.
    if (m_account->isUsernameAccount()) {
        setError(QStringLiteral("This account was registered with a username and is deleted in one step"));
        m_account->notify();
        co_return false;
    }
    const std::optional<QString> address = m_account->mailAddress();
    if (!address || address->isEmpty()) {
        setError(QStringLiteral("User email not found"));
        m_account->notify();
        co_return false;
    }
    const bool done = co_await deletionBody(*address, std::move(code), std::move(password), false);
    co_return done;
}

QCoro::Task<bool> ApiProvider::deleteUsernameAccount(QString password)
{
    const std::optional<QString> name = m_account->username();
    if (!name || name->isEmpty()) {
        setError(QStringLiteral("Username not found"));
        m_account->notify();
        co_return false;
    }
    // The empty code is only a filler: with the last argument true, the code is not passed to the
    // service.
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
            // The two calls order their strings differently: password then name here, address then
            // password then code in the other. The compiler cannot tell them apart.
            return byUsername ? m_service.deleteUsernameAccount(device, password, who)
                              : m_service.deleteAccount(device, who, password, code);
        },
        nullptr, generalLoading(), false);
    const auto outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    if (!outcome.isSuccess()) {
        setError(outcome.error());
    } else {
        const ResultMap r = *outcome.data();
        if (r.code == 0) {
            // Reached only once the service has answered code 0. After a refusal or a time-out
            // nothing is forgotten and the user's states stay as they were.
            forgetUser();
            notifyAll();
            co_return true;
        }
        setError(r.message.isEmpty() ? QStringLiteral("Account deletion failed") : r.message);
    }
    // Needed although the loading flag has already notified, since the error was set after that.
    m_account->notify();
    co_return false;
}

#include "moc_apiprovider.cpp"
