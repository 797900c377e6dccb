/*
 * Carries a connection attempt from the first checks to a confirmed start, and watches for
 * attempts that take too long. An attempt checks network, account and membership, prepares a
 * configuration, hands it to the tunnel and arms a timer. When the timer fires, the tunnel's
 * status decides whether the configuration is saved, the check is repeated, or one retry is made
 * with a newly fetched configuration. Independently, the watchdog follows whether a connection is
 * pending and asks for a dialog when it stays so. The page can go away during any wait, so
 * coroutines test guarded pointers and the mounted flag before they go on.
 */
#include "connectflow.h"

#include "applocalizations.h"
#include "clienterror.h"
#include "clock.h"
#include "confighelper.h"
#include "configtext.h"
#include "connectivitywatcher.h"
#include "datehelpers.h"
#include "json.h"
#include "logcategories.h"

#include <stdexcept>

namespace {

// The slow-connection dialog is one per process.
bool g_stallDialogOpen = false;
// Empties itself when the dialog is destroyed. It is filled only once the dialog has been built,
// so the separate open flag covers the time between the request and that moment.
QPointer<QObject> &stallDialogSlot()
{
    static QPointer<QObject> dialog;
    return dialog;
}

// The configuration as the core gets it: the carried text decoded once here;
// a text that does not decode gives a null document, which the preparation
// hands on unchanged and the core refuses.
Json documentOf(const QString &carried)
{
    std::optional<Json> document = ConfigText::decode(carried);
    return document ? std::move(*document) : Json();
}

} // namespace

ConnectFlow::ConnectFlow(QObject *parent)
    : QObject(parent),
      m_verifyTimer(new Timer(this)),
      m_retryVerifyTimer(new Timer(this)),
      m_stallTimer(new Timer(this))
{
    // Single shot, so a further check happens only when the handler starts the timer again.
    for (Timer *t : {m_verifyTimer, m_retryVerifyTimer, m_stallTimer})
        t->setSingleShot(true);
    // A QCoro coroutine starts at once and keeps running when its returned task is dropped, so the
    // lambda does not have to hold on to it.
    QObject::connect(m_verifyTimer, &Timer::timeout, this, [this] { verifyStart(); });
    QObject::connect(m_retryVerifyTimer, &Timer::timeout, this, [this] { verifyRetry(); });
    QObject::connect(m_stallTimer, &Timer::timeout, this, &ConnectFlow::onStallTimer);
    m_prepare = [](Json config, bool global, std::optional<QString> zone) {
        return ConfigHelper::prepareConfig(std::move(config), global, std::move(zone));
    };
}

ConnectFlow::~ConnectFlow()
{
    // Does nothing if the page has already disposed of the flow, as the mounted flag is cleared on
    // the first call.
    dispose();
}

void ConnectFlow::setAccount(DashboardAccount *account)
{
    m_account = account;
}

void ConnectFlow::setTunnel(DashboardTunnel *tunnel)
{
    // The old connections go first; otherwise the previous tunnel would keep triggering rebuilds
    // and the watchdog.
    QObject::disconnect(m_tunnelConnection);
    QObject::disconnect(m_statusConnection);
    m_tunnel = tunnel;
    if (tunnel)
        m_tunnelConnection = QObject::connect(tunnel, &DashboardTunnel::changed, this, &ConnectFlow::rebuild);
    // Made after the rebuild connection. Qt calls slots in the order they were connected, so the
    // state is rebuilt before the watchdog looks at it.
    if (tunnel && m_listening)
        m_statusConnection = QObject::connect(tunnel, &DashboardTunnel::changed, this, &ConnectFlow::onStatusChanged);
    rebuild();
}

// ---- lifecycle ---------------------------------------------------------------

void ConnectFlow::startWatching()
{
    if (!m_mounted)
        return;
    if (m_tunnel && !m_listening) {
        // Set before the direct call below, since onStatusChanged returns while the flag is off.
        // That call picks up a start that was already under way before watching began.
        m_listening = true;
        m_statusConnection = QObject::connect(m_tunnel, &DashboardTunnel::changed, this, &ConnectFlow::onStatusChanged);
        onStatusChanged();
    }
}

void ConnectFlow::dispose()
{
    if (!m_mounted)
        return;
    // Cleared first, so that a coroutine resuming later finds the flow unmounted and leaves its
    // state alone.
    m_mounted = false;
    m_verifyTimer->stop();
    m_retryVerifyTimer->stop();
    m_stallTimer->stop();
    QObject::disconnect(m_tunnelConnection);
    QObject::disconnect(m_statusConnection);
    m_listening = false;
    // A dialog this flow opened goes with its page.
    if (m_ownsStallDialog) {
        emit closeStallDialogRequested();
        // Also releases the process-wide flag, without which no other flow could open the dialog.
        stallDialogClosed();
    }
}

// ---- messages ----------------------------------------------------------------

void ConnectFlow::showError(QObject *context, const QString &message)
{
    emit messageRequested(MessageKind::error, message, context);
}

void ConnectFlow::showWarning(QObject *context, const QString &message)
{
    emit messageRequested(MessageKind::warning, message, context);
}

// ---- connect flow ------------------------------------------------------------

QCoro::Task<bool> ConnectFlow::hasNetwork()
{
    try {
        const QList<ConnectivityKind> kinds = co_await ConnectivityWatcher::instance().checkConnectivity();
        if (kinds.isEmpty())
            co_return false;
        // One usable kind is enough: a list of only none means no network, while none together
        // with another kind means there is one.
        for (ConnectivityKind kind : kinds) {
            if (kind != ConnectivityKind::none)
                co_return true;
        }
        co_return false;
    } catch (...) {
        // A check that fails says nothing about the network, so the attempt goes on and is not
        // blocked by it.
        co_return true;
    }
}

// The value from the API comes before the stored one. A missing or blank text falls through to the
// next source, and no value at all means that the expiry is unknown.
std::optional<QString> ConnectFlow::membershipExpiryText() const
{
    if (!m_account)
        return std::nullopt;
    if (m_account->hasApi()) {
        const auto api = m_account->apiExpiredAt();
        if (api && !api->trimmed().isEmpty())
            return api;
    }
    if (m_account->hasSettings()) {
        const auto stored = m_account->settingsExpiredAt();
        if (stored && !stored->trimmed().isEmpty())
            return stored;
    }
    return std::nullopt;
}

// An unknown or unreadable date counts as not past, so it does not hold up a connection. The exact
// moment of expiry is not past yet either.
bool ConnectFlow::isExpiryPast(const std::optional<QString> &text)
{
    if (!text)
        return false;
    const std::optional<UtcTime> at = DateHelpers::parseAsUtc(QVariant(*text));
    return at && Clock::instance().wallNow() > *at;
}

// True only if the expiry is past both before and after a refresh. The expiry comes in as a
// function because it has to be read again afterwards: a membership renewed elsewhere shows a
// later date then and gives false. A failed refresh also gives false, so the attempt continues.
QCoro::Task<bool> ConnectFlow::ensureMembershipFresh(std::function<std::optional<QString>()> readExpiry,
                                                         std::function<QCoro::Task<>()> refresh)
{
    if (!isExpiryPast(readExpiry()))
        co_return false;
    try {
        co_await refresh();
    } catch (...) {
        logFailure("[Dashboard] membership refresh before connect failed:", std::current_exception());
        co_return false;
    }
    co_return isExpiryPast(readExpiry());
}

// Once the flow is gone or unmounted the reader gives no date, which counts as not expired;
// runConnect then ends at its own check after the wait.
std::function<std::optional<QString>()> ConnectFlow::expiryReader()
{
    return [self = QPointer<ConnectFlow>(this)]() -> std::optional<QString> {
        return self && self->m_mounted ? self->membershipExpiryText() : std::nullopt;
    };
}

std::function<QCoro::Task<>()> ConnectFlow::membershipRefresher(QPointer<DashboardAccount> account)
{
    // The coroutine reads account from the lambda object, which therefore has to live through the
    // wait. ensureMembershipFresh sees to that by holding the function as a by-value parameter in
    // its own frame.
    return [account]() -> QCoro::Task<> {
        if (!account)
            throw std::runtime_error("the account state went away");
        co_await account->refreshMembership();
    };
}

// The flags are cleared before the watchdog is called, so that it finds nothing requested any more
// and can stop its timer.
void ConnectFlow::abandonAttempt()
{
    if (!m_mounted)
        return;
    setAttemptFlags(false, false);
    onStatusChanged();
}

void ConnectFlow::logFailure(const char *what, std::exception_ptr error)
{
    if (error)
        qCWarning(lcVpn).noquote() << what << ClientError::describe(error);
    else
        qCWarning(lcVpn).noquote() << what;
}

// inProgress lasts until a check has settled the attempt, while requested covers only the time
// until the tunnel has answered the start. The watchdog is not told here; callers that need it
// call onStatusChanged themselves.
void ConnectFlow::setAttemptFlags(bool inProgress, bool requested)
{
    m_connectInProgress = inProgress;
    m_connectRequested = requested;
    rebuild();
}

ConnectFlow::StartInputs ConnectFlow::startInputs() const
{
    StartInputs inputs;
    if (m_account && m_account->hasSettings()) {
        inputs.global = m_account->isRouteModeGlobal();
        inputs.zone = m_account->selectedZone();
    }
    return inputs;
}

// A busy tunnel counts as accepted too, as its status may not have moved to Starting yet.
bool ConnectFlow::startAccepted() const
{
    if (!m_tunnel)
        return false;
    const TunnelStatus status = m_tunnel->tunnelStatus();
    return m_tunnel->isBusy() || status == TunnelStatus::Starting || status == TunnelStatus::Started;
}

QCoro::Task<> ConnectFlow::runConnect(QObject *contextObject)
{
    QPointer<ConnectFlow> self(this);
    const QPointer<QObject> context(contextObject);
    // As the orb was built.
    const bool wasStarted = m_builtStarted;
    // Kept for the whole attempt: setAccount or setTunnel may replace the members during a wait,
    // and the steps of one attempt should not be split between two objects.
    const QPointer<DashboardAccount> account = m_account;
    const QPointer<DashboardTunnel> tunnel = m_tunnel;
    AppLocalizations *texts = AppLocalizations::instance();

    if (tunnel)
        tunnel->clearLogs();
    const bool network = co_await hasNetwork();
    // No attempt flag has been set so far, so leaving here needs no clean-up.
    if (!self || !context)
        co_return;
    if (!network) {
        emit cueRequested(Cue::error);
        showError(context, texts->noNetworkConnection());
        co_return;
    }
    // Decided by what the orb showed when it was pressed, not by the status after the wait. It
    // comes before the account checks, so a missing login or an expired membership does not block
    // it.
    if (wasStarted) {
        emit cueRequested(Cue::warning);
        if (tunnel)
            tunnel->toggle(context, Json());
        co_return;
    }
    if (!account || !account->hasApi()) {
        showError(context, texts->serviceUnavailable());
        co_return;
    }
    if (!account->isAuthenticated()) {
        // Without a backend signing in cannot work either: say what is wrong.
        switch (account->backendTrouble()) {
        case DashboardAccount::BackendTrouble::noNetwork:
            showError(context, texts->noNetworkConnection());
            co_return;
        case DashboardAccount::BackendTrouble::unreachable:
            showError(context, texts->unableToConnectServer());
            co_return;
        case DashboardAccount::BackendTrouble::none:
            break;
        }
        showWarning(context, texts->loginToContinue());
        emit navigationRequested(QStringLiteral("/profile?showLoginGuide=true"));
        co_return;
    }
    if (!account->isMembership() && account->isExpired()) {
        showWarning(context, texts->activateMembershipRequired());
        emit navigationRequested(QStringLiteral("/shop"));
        co_return;
    }
    const bool stillExpired = co_await ensureMembershipFresh(expiryReader(), membershipRefresher(account));
    if (stillExpired) {
        // If the page went away during the refresh, the attempt ends without a message, as there
        // is nothing left to show it on.
        if (self && m_mounted && context) {
            emit cueRequested(Cue::error);
            showWarning(context, texts->membershipExpiredRenew());
            emit navigationRequested(QStringLiteral("/shop"));
        }
        co_return;
    }
    if (!self || !m_mounted || !context)
        co_return;
    emit cueRequested(Cue::warning);
    m_attemptContext = context;
    // The requested flag makes the connection pending before the tunnel has done anything, so the
    // call below starts the stall timer and the time spent fetching and preparing counts too.
    setAttemptFlags(true, true);
    onStatusChanged();

    // (No co_await inside a conditional expression: GCC 12 destroys its
    // result twice.)
    std::optional<QString> config;
    if (account)
        config = co_await account->getConfig();
    if (!self)
        co_return;
    // Without a new configuration the last one used by this flow is tried again.
    if (!config || config->isEmpty())
        config = m_lastConfig;
    if (!self || !context) {
        abandonAttempt();
        co_return;
    }
    if (!config || config->isEmpty()) {
        showError(context, texts->serviceConfigUnavailable());
        abandonAttempt();
        co_return;
    }

    // Stored so that the retry in verifyStart can prepare its configuration with the same route
    // mode and zone.
    m_startInputs = startInputs();
    // (Named: GCC 12 destroys temporaries inside a co_await expression twice.)
    Json document = documentOf(*config);
    const Json prepared = co_await m_prepare(std::move(document), m_startInputs.global, m_startInputs.zone);
    if (!self)
        co_return;
    // The text as received is kept, not the prepared document. It is what gets saved after a
    // confirmed start, and it goes through preparation again whenever it is reused.
    m_lastConfig = config;
    m_pendingConfig = config;
    rebuild();
    if (!self || !context) {
        abandonAttempt();
        co_return;
    }

    // A check left from an earlier attempt could otherwise fire while the tunnel is being toggled
    // and judge this attempt by the old timing.
    m_verifyTimer->stop();
    m_retryVerifyTimer->stop();
    if (tunnel)
        co_await tunnel->toggle(context, prepared);
    if (!self || !m_mounted)
        co_return;
    // The tunnel has answered, so from here on its own status tells whether the connection is
    // pending. The in-progress flag stays set for verifyStart.
    m_connectRequested = false;
    rebuild();
    onStatusChanged();
    if (!startAccepted()) {
        // The start was refused (the provider said why): nothing to check.
        m_pendingConfig.reset();
        setAttemptFlags(false, false);
        onStatusChanged();
        co_return;
    }
    m_verifyBegan = Clock::instance().monotonicNow();
    // Stopped once more because checkRestart may have armed a timer during the wait for the
    // tunnel.
    m_verifyTimer->stop();
    m_retryVerifyTimer->stop();
    m_verifyTimer->start(kVerifyDelay);
}

// Acts on the status read at the start. A stopped tunnel leads to the single retry or a message, a
// running one gets its configuration saved, and one still starting is looked at again later.
QCoro::Task<> ConnectFlow::verifyStart()
{
    QPointer<ConnectFlow> self(this);
    if (!m_mounted || !m_tunnel)
        co_return;
    const TunnelStatus status = m_tunnel->tunnelStatus();
    AppLocalizations *texts = AppLocalizations::instance();
    const QPointer<DashboardAccount> account = m_account;

    // The tunnel stopped although the attempt was still open, so the start failed. The membership
    // is refreshed first, because an expired one calls for a different message and makes a retry
    // pointless.
    if (isTunnelStopLike(status) && m_connectInProgress) {
        if (account && account->hasApi()) {
            try {
                co_await account->refreshMembership();
            } catch (...) {
                logFailure("[Dashboard] membership refresh after a stopped start failed:", std::current_exception());
            }
        }
        if (!self || !m_mounted)
            co_return;
        // An unknown answer counts as expired here, the opposite of isExpiryPast, where an unknown
        // date lets the attempt go on.
        if (!account || !account->hasApi() || account->isCachedMembershipExpired().value_or(true)) {
            m_pendingConfig.reset();
            // The requested flag is passed through as it stands, so settling this check does not
            // wipe out a request made during the waits above.
            setAttemptFlags(false, m_connectRequested);
            if (m_attemptContext) {
                showWarning(m_attemptContext, texts->membershipExpiredRenew());
                emit navigationRequested(QStringLiteral("/shop"));
            }
            co_return;
        }
        const std::optional<QString> fetched = co_await account->fetchConfig(false);
        if (!self || !m_mounted)
            co_return;
        if (fetched && !fetched->isEmpty() && m_attemptContext) {
            // The retry starts without the core's cache file.
            // (A document whose cache file cannot be switched off goes as it is.)
            Json retryConfig = documentOf(*fetched);
            ConfigHelper::disableCacheFile(retryConfig);
            const Json prepared = co_await m_prepare(std::move(retryConfig), m_startInputs.global, m_startInputs.zone);
            if (!self || !m_mounted)
                co_return;
            m_lastConfig = fetched;
            // From here verifyRetry is responsible for the outcome. The first configuration is
            // dropped so that it is not saved in case the retry succeeds.
            m_pendingRetryConfig = fetched;
            m_pendingConfig.reset();
            rebuild();
            if (!m_attemptContext || !m_tunnel)
                co_return;
            m_retryVerifyTimer->stop();
            co_await m_tunnel->toggle(m_attemptContext, prepared);
            if (!self || !m_mounted)
                co_return;
            if (!startAccepted()) {
                m_pendingRetryConfig.reset();
                setAttemptFlags(false, m_connectRequested);
                onStatusChanged();
                co_return;
            }
            // The retry has its own start time, so it gets the full time limit and not what the
            // first start left over.
            m_retryBegan = Clock::instance().monotonicNow();
            m_retryVerifyTimer->stop();
            m_retryVerifyTimer->start(kVerifyDelay);
            co_return;
        }
        m_pendingConfig.reset();
        setAttemptFlags(false, m_connectRequested);
        if (m_attemptContext)
            showError(m_attemptContext, texts->startServiceFailed());
        co_return;
    }
    if (status == TunnelStatus::Started && m_pendingConfig) {
        // Copied because the member may be replaced or reset while saving waits. A configuration
        // is saved only after the tunnel has been seen running with it.
        const QString config = *m_pendingConfig;
        if (account)
            co_await account->saveConfig(config);
        if (!self || !m_mounted)
            co_return;
        m_pendingConfig.reset();
        setAttemptFlags(false, m_connectRequested);
        co_return;
    }
    if (status == TunnelStatus::Starting && m_connectInProgress) {
        // Still coming up: look again in 5 s, for up to a minute.
        if (Clock::instance().monotonicNow() - m_verifyBegan + kVerifyDelay <= kVerifyLimit) {
            // The test includes the wait to come: after 55 s, 55 + 5 = 60 still passes; after 56 s
            // it does not.
            m_verifyTimer->start(kVerifyDelay);
        } else {
            logFailure("[Dashboard] the tunnel is still starting after a minute; no longer checking", nullptr);
            // Only the checking ends here. The tunnel is left as it is, and its configuration is
            // not saved even if it comes up later.
            m_pendingConfig.reset();
            setAttemptFlags(false, m_connectRequested);
        }
    }
}

// Judges the retry and makes no further one: a tunnel that is neither running nor still within its
// time limit ends the attempt with an error message.
QCoro::Task<> ConnectFlow::verifyRetry()
{
    QPointer<ConnectFlow> self(this);
    if (!m_mounted || !m_tunnel)
        co_return;
    const TunnelStatus status = m_tunnel->tunnelStatus();
    if (status == TunnelStatus::Started && m_pendingRetryConfig) {
        const QString config = *m_pendingRetryConfig;
        if (m_account)
            co_await m_account->saveConfig(config);
        if (!self || !m_mounted)
            co_return;
        m_pendingRetryConfig.reset();
        setAttemptFlags(false, m_connectRequested);
        co_return;
    }
    // When the time limit is used up, a tunnel that is still starting falls through to the failure
    // below, whereas verifyStart only logs that case.
    if (status == TunnelStatus::Starting && m_connectInProgress
        && Clock::instance().monotonicNow() - m_retryBegan + kVerifyDelay <= kVerifyLimit) {
        m_retryVerifyTimer->start(kVerifyDelay);
        co_return;
    }
    m_pendingRetryConfig.reset();
    setAttemptFlags(false, m_connectRequested);
    if (m_attemptContext)
        showError(m_attemptContext, AppLocalizations::instance()->startServiceFailed());
}

// ---- stall watchdog ----------------------------------------------------------

bool ConnectFlow::isConnectPending() const
{
    if (!m_tunnel)
        return false;
    const TunnelStatus status = m_tunnel->tunnelStatus();
    // These states settle the question even while the requested flag is still set.
    if (status == TunnelStatus::Started || status == TunnelStatus::Stopping)
        return false;
    // The flag covers the time when the configuration is being fetched and prepared and the tunnel
    // has not moved yet.
    if (m_connectRequested || status == TunnelStatus::Starting)
        return true;
    if (!m_tunnel->isBusy())
        return false;
    return isTunnelStopLike(status);
}

// Acts only when the pending state flips. Several status changes during one start leave the timer
// running from the first of them and do not push the dialog further back.
void ConnectFlow::onStatusChanged()
{
    if (!m_mounted || !m_tunnel || !m_listening)
        return;
    const bool pending = isConnectPending();
    if (pending == m_lastPendingState)
        return;
    // Stored before anything else happens, so that a call coming back in through the close signal
    // finds no change and returns.
    m_lastPendingState = pending;
    if (!pending) {
        m_stallTimer->stop();
        // Lets the next attempt show the dialog again.
        m_stallDialogShown = false;
        closeStallDialog();
    } else if (!m_stallDialogShown) {
        m_stallTimer->stop();
        m_stallTimer->start(kStallDelay);
    }
}

void ConnectFlow::onStallTimer()
{
    if (!m_mounted || !m_tunnel)
        return;
    // Also returns when another flow has the dialog open, and then without starting the timer
    // again.
    if (!isConnectPending() || g_stallDialogOpen)
        return;
    // In the foreground: on screen, focused or not (a desktop window that
    // lost the focus is still in view).
    if (m_lifecycle == Qt::ApplicationActive || m_lifecycle == Qt::ApplicationInactive)
        showConnectStallDialog();
    else
        m_stallTimer->start(kStallRetry);
}

void ConnectFlow::rearmStallTimer()
{
    if (!m_mounted)
        return;
    m_stallTimer->stop();
    m_stallTimer->start(kStallRetry);
}

void ConnectFlow::showConnectStallDialog()
{
    if (!m_viewAttached || !AppLocalizations::instance()) {
        rearmStallTimer();
        return;
    }
    // The flags are set before the signal, as a directly connected receiver may open and close the
    // dialog within the emit; set afterwards, they would mark a closed dialog as open.
    m_stallDialogShown = true;
    g_stallDialogOpen = true;
    m_ownsStallDialog = true;
    emit showStallDialogRequested();
}

// Only asks for the dialog to be closed. The flags stay set until stallDialogClosed is called.
void ConnectFlow::closeStallDialog()
{
    if (stallDialogSlot())
        emit closeStallDialogRequested();
}

void ConnectFlow::stallDialogBuilt(QObject *dialog)
{
    stallDialogSlot() = dialog;
}

// Has to be called whenever the dialog has gone, since the process-wide flag keeps the stall
// timers of all flows from opening another one until then.
void ConnectFlow::stallDialogClosed()
{
    m_ownsStallDialog = false;
    g_stallDialogOpen = false;
    stallDialogSlot() = nullptr;
}

bool ConnectFlow::stallDialogOpen()
{
    return g_stallDialogOpen;
}

QObject *ConnectFlow::stallDialogContext()
{
    return stallDialogSlot();
}

// ---- state ------------------------------------------------------------------

void ConnectFlow::rebuild()
{
    // Records what the orb is about to show; runConnect reads it to decide what a press means.
    m_builtStarted = m_tunnel && m_tunnel->tunnelStatus() == TunnelStatus::Started;
    emit changed();
}

bool ConnectFlow::verifyPending() const { return m_verifyTimer->isActive(); }
bool ConnectFlow::retryVerifyPending() const { return m_retryVerifyTimer->isActive(); }
bool ConnectFlow::stallTimerPending() const { return m_stallTimer->isActive(); }

QCoro::Task<Json> ConnectFlow::prepareCarried(QString carried, bool global, std::optional<QString> zone)
{
    Json document = documentOf(carried);
    // A copy of the function in the coroutine's own frame, so that the wait below does not depend
    // on the flow still being there.
    const Preparation prepare = m_prepare;
    if (!prepare)
        co_return document;
    co_return co_await prepare(std::move(document), global, std::move(zone));
}

// Takes over the checking of a start that was made elsewhere. It puts the flow into the state in
// which runConnect leaves it after an accepted start, without touching the tunnel, so a stop seen
// by verifyStart leads to the same retry with the given route mode and zone.
void ConnectFlow::checkRestart(QObject *context, const QString &carried, bool global, std::optional<QString> zone)
{
    if (!m_mounted)
        return;
    m_attemptContext = context;
    m_startInputs = StartInputs{global, std::move(zone)};
    m_pendingConfig = carried;
    // A retry still open from before is given up, together with its timer below, so that only one
    // check is under way.
    m_pendingRetryConfig.reset();
    setAttemptFlags(true, false);
    m_verifyBegan = Clock::instance().monotonicNow();
    m_retryVerifyTimer->stop();
    m_verifyTimer->stop();
    m_verifyTimer->start(kVerifyDelay);
}

#include "moc_connectflow.cpp"
#include "moc_dashboardaccount.cpp"
#include "moc_dashboardtunnel.cpp"
