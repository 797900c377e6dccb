/*
 * Runs the connect orb: runConnect() checks network, account and membership, fetches and prepares
 * a configuration, hands it to the tunnel and arms a timer. verifyStart() then judges the tunnel's
 * status: it saves the configuration that came up, keeps waiting, or makes one more start with a
 * fresh configuration, which verifyRetry() judges. Beside this, onStatusChanged() follows whether
 * a connect is pending and has the view show a dialog when that lasts too long. The coroutines
 * share the attempt flags, the pending configurations and m_mounted, and look again after waiting
 * whether the screen still lives.
 */
#include "dashboardscreen.h"
#include "clienterror.h"

#include "applocalizations.h"
#include "approuter.h"
#include "clock.h"
#include "confighelper.h"
#include "connectivitywatcher.h"
#include "datehelpers.h"
#include "haptics.h"
#include "json.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "startuptrace.h"
#include "logcategories.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringDecoder>

#include <exception>

namespace {

const QString kStarted = QStringLiteral("STARTED");
const QString kStarting = QStringLiteral("STARTING");
const QString kStopping = QStringLiteral("STOPPING");
const QString kStopped = QStringLiteral("STOPPED");
const QString kInvalid = QStringLiteral("INVALID");

// The slot does not own the account: when the account is destroyed, the guarded pointer turns null
// and appAccount() returns null.
QPointer<DashboardAccount> &appAccountSlot()
{
    static QPointer<DashboardAccount> account;
    return account;
}

QPointer<DashboardTunnel> &appTunnelSlot()
{
    static QPointer<DashboardTunnel> tunnel;
    return tunnel;
}

// The slow-connection dialog is one per process.
bool g_stallDialogOpen = false;
// Set once the view has built the dialog. Between the request and that moment g_stallDialogOpen is
// already true while this is still null.
QPointer<QObject> &stallDialogSlot()
{
    static QPointer<QObject> dialog;
    return dialog;
}


// INVALID is treated like STOPPED: no tunnel is running.
bool isStoppedStatus(const QString &status)
{
    return status == kStopped || status == kInvalid;
}

} // namespace

DashboardScreen::DashboardScreen(QObject *parent)
    : QObject(parent),
      m_verifyTimer(new Timer(this)),
      m_retryVerifyTimer(new Timer(this)),
      m_stallTimer(new Timer(this))
{
    // Each timer fires once; a check that wants another look arms its timer again itself.
    for (Timer *t : {m_verifyTimer, m_retryVerifyTimer, m_stallTimer})
        t->setSingleShot(true);
    QObject::connect(m_verifyTimer, &Timer::timeout, this, [this] { verifyStart(); });
    QObject::connect(m_retryVerifyTimer, &Timer::timeout, this, [this] { verifyRetry(); });
    QObject::connect(m_stallTimer, &Timer::timeout, this, &DashboardScreen::onStallTimer);
    m_navigate = [](const QString &path) { AppRouter::instance()->go(path); };
    m_prepare = [](QString config, bool global, std::optional<QString> zone) {
        return ConfigHelper::prepareConfig(std::move(config), global, std::move(zone));
    };
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                                 &DashboardScreen::onAppLifecycleChanged);
    }
    setAccount(appAccount());
    setTunnel(appTunnel());
}

DashboardScreen::~DashboardScreen()
{
    dispose();
}

// Reaches screens built later, whose constructor reads the slot; an existing screen keeps its
// account until setAccount() is called on it.
void DashboardScreen::setAppAccount(DashboardAccount *account)
{
    appAccountSlot() = account;
}

void DashboardScreen::setAppTunnel(DashboardTunnel *tunnel)
{
    appTunnelSlot() = tunnel;
}

DashboardAccount *DashboardScreen::appAccount()
{
    return appAccountSlot();
}

DashboardTunnel *DashboardScreen::appTunnel()
{
    // Made on first need and again after the old one was destroyed. Without a provider the slot
    // stays empty, and the next call tries again.
    if (!appTunnelSlot()) {
        KorrinProvider *provider = KorrinProvider::appInstance();
        if (provider)
            appTunnelSlot() = new KorrinTunnel(provider, provider);
    }
    return appTunnelSlot();
}

void DashboardScreen::setAccount(DashboardAccount *account)
{
    QObject::disconnect(m_accountConnection);
    QObject::disconnect(m_settingsConnection);
    m_account = account;
    if (account) {
        m_accountConnection = QObject::connect(account, &DashboardAccount::accountChanged, this,
                                               &DashboardScreen::accountChanged);
        m_settingsConnection = QObject::connect(account, &DashboardAccount::settingsChanged, this,
                                                &DashboardScreen::settingsChanged);
    }
    // Sent by hand, because the new account reports only its later changes, and views have to read
    // the values of the new one, or of none, right away.
    emit accountChanged();
    emit settingsChanged();
}

void DashboardScreen::setTunnel(DashboardTunnel *tunnel)
{
    // Two connections to the same signal: rebuild() follows the tunnel at once, onStatusChanged()
    // only after the first frame has set m_listening. Both are cut first, so the old tunnel no
    // longer reaches this screen.
    QObject::disconnect(m_tunnelConnection);
    QObject::disconnect(m_statusConnection);
    m_tunnel = tunnel;
    if (tunnel)
        m_tunnelConnection = QObject::connect(tunnel, &DashboardTunnel::changed, this, &DashboardScreen::rebuild);
    if (tunnel && m_listening)
        m_statusConnection = QObject::connect(tunnel, &DashboardTunnel::changed, this, &DashboardScreen::onStatusChanged);
    rebuild();
}

// ---- lifecycle ---------------------------------------------------------------

void DashboardScreen::afterFirstFrame()
{
    if (!m_mounted)
        return;
    StartupTrace::mark(QStringLiteral("dashboard first frame"));
    // A second call finds m_listening set and connects nothing twice. onStatusChanged() is called
    // by hand because the tunnel may have begun to connect before this screen was listening.
    if (m_tunnel && !m_listening) {
        m_listening = true;
        m_statusConnection = QObject::connect(m_tunnel, &DashboardTunnel::changed, this, &DashboardScreen::onStatusChanged);
        onStatusChanged();
    }
}

void DashboardScreen::onAppLifecycleChanged(Qt::ApplicationState state)
{
    // Only recorded here; onStallTimer() reads it when it decides whether a dialog would be seen.
    m_lifecycle = state;
}

void DashboardScreen::dispose()
{
    if (!m_mounted)
        return;
    // Makes a second call, such as the one from the destructor, do nothing, and tells coroutines
    // that are still waiting to stop when they resume.
    m_mounted = false;
    m_verifyTimer->stop();
    m_retryVerifyTimer->stop();
    m_stallTimer->stop();
    QObject::disconnect(m_tunnelConnection);
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_accountConnection);
    QObject::disconnect(m_settingsConnection);
    QObject::disconnect(m_lifecycleConnection);
    m_listening = false;
    // A dialog this screen opened goes with its page.
    if (m_ownsStallDialog) {
        // The process-wide flags are released here directly, without waiting for the view, so that
        // another screen can open its own dialog.
        emit closeStallDialogRequested();
        stallDialogClosed();
    }
}

// ---- messages and navigation -------------------------------------------------

void DashboardScreen::go(const QString &path)
{
    if (m_navigate)
        m_navigate(path);
}

void DashboardScreen::showError(QObject *context, const QString &message)
{
    KorrinMessenger::instance()->showError(message, context);
}

void DashboardScreen::showWarning(QObject *context, const QString &message)
{
    KorrinMessenger::instance()->showWarning(message, KorrinMessenger::kDefaultDuration, context);
}

// ---- connect flow ------------------------------------------------------------

void DashboardScreen::connectOrb(QObject *context)
{
    if (!orbEnabled())
        return;
    // The task is dropped: the coroutine starts at once and runs on by itself, which is why it
    // guards against the screen being deleted.
    runConnect(context);
}

QCoro::Task<bool> DashboardScreen::hasNetwork()
{
    // One kind other than none is enough, so a list of none and vpn counts as online. A question
    // that fails counts as online too, so that it does not block connecting.
    try {
        const QList<ConnectivityKind> kinds = co_await ConnectivityWatcher::instance().checkConnectivity();
        if (kinds.isEmpty())
            co_return false;
        for (ConnectivityKind kind : kinds) {
            if (kind != ConnectivityKind::none)
                co_return true;
        }
        co_return false;
    } catch (...) {
        co_return true;
    }
}

std::optional<QString> DashboardScreen::membershipExpiryText() const
{
    // The API's date goes first; a missing or blank one falls through to the date kept in the
    // settings.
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

bool DashboardScreen::isExpiryPast(const std::optional<QString> &text)
{
    if (!text)
        return false;
    // A missing or unreadable date is not past, and neither is the exact moment of expiry.
    const std::optional<UtcTime> at = DateHelpers::parseAsUtc(QVariant(*text));
    return at && Clock::instance().wallNow() > *at;
}

QCoro::Task<bool> DashboardScreen::ensureMembershipFresh(std::function<std::optional<QString>()> readExpiry,
                                                         std::function<QCoro::Task<>()> refresh)
{
    // True only when the date was past before the refresh and is still past after it. A failed
    // refresh gives false, so it does not stop the connect. The date is read through a function
    // because the refresh may change it.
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

std::function<std::optional<QString>()> DashboardScreen::expiryReader()
{
    // With the screen gone there is no date, which counts as not past; the caller's own test of
    // the screen then ends the attempt.
    return [self = QPointer<DashboardScreen>(this)]() -> std::optional<QString> {
        return self && self->m_mounted ? self->membershipExpiryText() : std::nullopt;
    };
}

std::function<QCoro::Task<>()> DashboardScreen::membershipRefresher(QPointer<DashboardAccount> account)
{
    // The captured pointer lives in this function object and not in the coroutine, so the object
    // has to outlive the task. ensureMembershipFresh() sees to that by holding it as its
    // parameter. The exception below is caught there as a failed refresh.
    return [account]() -> QCoro::Task<> {
        if (!account)
            throw std::runtime_error("the account state went away");
        co_await account->refreshMembership();
    };
}

void DashboardScreen::abandonAttempt()
{
    if (!m_mounted)
        return;
    // The flags go first: onStatusChanged() then finds no request pending and can stop the stall
    // timer. It is called by hand because the tunnel itself has not changed.
    setAttemptFlags(false, false);
    onStatusChanged();
}

void DashboardScreen::logFailure(const char *what, std::exception_ptr error)
{
    if (error)
        qCWarning(lcVpn).noquote() << what << ClientError::describe(error);
    else
        qCWarning(lcVpn).noquote() << what;
}

void DashboardScreen::setAttemptFlags(bool inProgress, bool requested)
{
    // `requested` covers the time until the tunnel has been toggled and makes the orb busy;
    // `inProgress` lasts until a check has settled the outcome.
    m_connectInProgress = inProgress;
    m_connectRequested = requested;
    rebuild();
}

DashboardScreen::StartInputs DashboardScreen::startInputs() const
{
    StartInputs inputs;
    if (m_account && m_account->hasSettings()) {
        inputs.global = m_account->isRouteModeGlobal();
        inputs.zone = m_account->selectedZone();
    }
    return inputs;
}

bool DashboardScreen::startAccepted() const
{
    if (!m_tunnel)
        return false;
    // Read right after toggle(): a tunnel that is neither busy nor starting nor started did not
    // take up the request.
    const QString status = m_tunnel->status();
    return m_tunnel->isBusy() || status == kStarting || status == kStarted;
}

QCoro::Task<> DashboardScreen::runConnect(QObject *contextObject)
{
    // Screen, context and account can go away during any wait below, so they are held by guarded
    // pointers and tested again. The account and tunnel are those of the moment of the tap, even
    // if others are set meanwhile.
    QPointer<DashboardScreen> self(this);
    const QPointer<QObject> context(contextObject);
    // As the orb was built.
    const bool wasStarted = m_builtStarted;
    const QPointer<DashboardAccount> account = m_account;
    const QPointer<DashboardTunnel> tunnel = m_tunnel;
    AppLocalizations *texts = AppLocalizations::instance();

    if (tunnel)
        tunnel->clearLogs();
    const bool network = co_await hasNetwork();
    if (!self || !context)
        co_return;
    if (!network) {
        Haptics::instance()->error();
        showError(context, texts->noNetworkConnection());
        co_return;
    }
    if (wasStarted) {
        // Switching off needs no account, configuration or later check, so the attempt ends here
        // and nothing waits for the toggle.
        Haptics::instance()->warning();
        if (tunnel)
            tunnel->toggle(context, m_lastConfig.value_or(QString()));
        co_return;
    }
    if (!account || !account->hasApi()) {
        showError(context, texts->serviceUnavailable());
        co_return;
    }
    if (!account->isAuthenticated()) {
        showWarning(context, texts->loginToContinue());
        go(QStringLiteral("/profile?showLoginGuide=true"));
        co_return;
    }
    // Both have to hold: an account without a membership that is not marked expired goes on to the
    // check of the expiry date.
    if (!account->isMembership() && account->isExpired()) {
        showWarning(context, texts->activateMembershipRequired());
        go(QStringLiteral("/shop"));
        co_return;
    }
    const bool stillExpired = co_await ensureMembershipFresh(expiryReader(), membershipRefresher(account));
    if (stillExpired) {
        if (self && m_mounted && context) {
            Haptics::instance()->error();
            showWarning(context, texts->membershipExpiredRenew());
            go(QStringLiteral("/shop"));
        }
        co_return;
    }
    if (!self || !m_mounted || !context)
        co_return;
    Haptics::instance()->warning();
    // The later checks run from timers and have no context of their own, so they show their
    // messages with this one.
    m_attemptContext = context;
    setAttemptFlags(true, true);
    // Starts the stall watch already now, so that the time spent fetching and preparing the
    // configuration counts as well.
    onStatusChanged();

    // (No co_await inside a conditional expression: GCC 12 destroys its
    // result twice.)
    std::optional<QString> config;
    if (account)
        config = co_await account->getConfig();
    if (!self)
        co_return;
    // A missing or empty answer falls back to the configuration this screen used last.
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

    // Kept in a field so that the second start in verifyStart() uses the same route mode and zone
    // as this one.
    m_startInputs = startInputs();
    const QString prepared = co_await m_prepare(*config, m_startInputs.global, m_startInputs.zone);
    if (!self)
        co_return;
    // What is remembered is the configuration as received, not the prepared copy, which goes to
    // the tunnel alone. m_pendingConfig marks it as waiting to be saved until the tunnel has come
    // up.
    m_lastConfig = config;
    m_pendingConfig = config;
    rebuild();
    if (!self || !context) {
        abandonAttempt();
        co_return;
    }

    // A check left from an earlier attempt would otherwise judge this one while it is still being
    // toggled.
    m_verifyTimer->stop();
    m_retryVerifyTimer->stop();
    if (tunnel)
        co_await tunnel->toggle(context, prepared);
    if (!self || !m_mounted)
        co_return;
    // From here the tunnel's own status speaks for the attempt, so the request flag no longer
    // holds the orb busy.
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
    // The time limit for a slow start counts from here, after the toggle, and not from the tap.
    m_verifyBegan = Clock::instance().monotonicNow();
    m_verifyTimer->stop();
    m_retryVerifyTimer->stop();
    m_verifyTimer->start(kVerifyDelay);
}

QCoro::Task<> DashboardScreen::verifyStart()
{
    QPointer<DashboardScreen> self(this);
    if (!m_mounted || !m_tunnel)
        co_return;
    const QString status = m_tunnel->status();
    AppLocalizations *texts = AppLocalizations::instance();
    const QPointer<DashboardAccount> account = m_account;

    // Stopped while an attempt is open means that the start failed. An expired membership is
    // looked into first; if that is not the cause, one more start with a fresh configuration
    // follows.
    if (isStoppedStatus(status) && m_connectInProgress) {
        if (account && account->hasApi()) {
            try {
                co_await account->refreshMembership();
            } catch (...) {
                logFailure("[Dashboard] membership refresh after a stopped start failed:", std::current_exception());
            }
        }
        if (!self || !m_mounted)
            co_return;
        // An unknown expiry counts as expired here. After a failed refresh this test goes by what
        // the account still has cached.
        if (!account || !account->hasApi() || account->isCachedMembershipExpired().value_or(true)) {
            m_pendingConfig.reset();
            // Ends the attempt but passes the request flag on unchanged; the other endings of the
            // checks do the same.
            setAttemptFlags(false, m_connectRequested);
            if (m_attemptContext) {
                showWarning(m_attemptContext, texts->membershipExpiredRenew());
                go(QStringLiteral("/shop"));
            }
            co_return;
        }
        const std::optional<QString> fetched = co_await account->fetchConfig(false);
        if (!self || !m_mounted)
            co_return;
        if (fetched && !fetched->isEmpty() && m_attemptContext) {
            // The start uses a copy with the cache file switched off, while the fetched text is
            // what gets remembered and later saved.
            const QString retryConfig = disableCacheFile(*fetched);
            const QString prepared = co_await m_prepare(retryConfig, m_startInputs.global, m_startInputs.zone);
            if (!self || !m_mounted)
                co_return;
            m_lastConfig = fetched;
            // The second start waits in a field of its own, and the first configuration is dropped
            // so that it can no longer be saved.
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
    if (status == kStarted && m_pendingConfig) {
        // Saved only once the tunnel is up, so a configuration that failed to start is not stored
        // here. The copy keeps the text independent of the field during the wait.
        const QString config = *m_pendingConfig;
        if (account)
            co_await account->saveConfig(config);
        if (!self || !m_mounted)
            co_return;
        m_pendingConfig.reset();
        setAttemptFlags(false, m_connectRequested);
        co_return;
    }
    // With 5 s between checks and a limit of 60 s, the check at 55 s still arms another (55 + 5 =
    // 60), and the one at 60 s gives up (65).
    if (status == kStarting && m_connectInProgress) {
        // Still coming up: look again in 5 s, for up to a minute.
        if (Clock::instance().monotonicNow() - m_verifyBegan + kVerifyDelay <= kVerifyLimit) {
            m_verifyTimer->start(kVerifyDelay);
        } else {
            logFailure("[Dashboard] the tunnel is still starting after a minute; no longer checking", nullptr);
            m_pendingConfig.reset();
            setAttemptFlags(false, m_connectRequested);
        }
    }
}

QCoro::Task<> DashboardScreen::verifyRetry()
{
    QPointer<DashboardScreen> self(this);
    if (!m_mounted || !m_tunnel)
        co_return;
    const QString status = m_tunnel->status();
    if (status == kStarted && m_pendingRetryConfig) {
        const QString config = *m_pendingRetryConfig;
        if (m_account)
            co_await m_account->saveConfig(config);
        if (!self || !m_mounted)
            co_return;
        m_pendingRetryConfig.reset();
        setAttemptFlags(false, m_connectRequested);
        co_return;
    }
    if (status == kStarting && m_connectInProgress
        && Clock::instance().monotonicNow() - m_retryBegan + kVerifyDelay <= kVerifyLimit) {
        m_retryVerifyTimer->start(kVerifyDelay);
        co_return;
    }
    // Any other status, or a start that takes too long, ends the attempt with an error; there is
    // no third start.
    m_pendingRetryConfig.reset();
    setAttemptFlags(false, m_connectRequested);
    if (m_attemptContext)
        showError(m_attemptContext, AppLocalizations::instance()->startServiceFailed());
}

QString DashboardScreen::disableCacheFile(const QString &encoded)
{
    // Whatever cannot be read (broken Base64, broken UTF-8, no JSON, a section of the wrong type)
    // returns the input untouched, so this step never makes a configuration unusable.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return encoded;
    // Strict UTF-8: a malformed sequence leaves the configuration as it is.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return encoded;
    std::optional<Json> doc = JsonText::parse(text.toUtf8());
    if (!doc)
        return encoded;
    if (doc->is_object() && doc->contains("experimental")) {
        Json &experimental = (*doc)["experimental"];
        if (!experimental.is_object())
            return encoded;
        if (experimental.contains("cache_file")) {
            Json &cacheFile = experimental["cache_file"];
            if (!cacheFile.is_object())
                return encoded;
            // `cacheFile` refers into the document, so this changes the text written below:
            // {"enabled": true, "path": "x"} becomes {"enabled": false, "path": "x"}. Where the
            // section is missing, none is added.
            cacheFile["enabled"] = false;
        }
    }
    return QString::fromLatin1(JsonText::toBytes(*doc).toBase64());
}

// ---- stall watchdog ----------------------------------------------------------

bool DashboardScreen::isConnectPending() const
{
    if (!m_tunnel)
        return false;
    // STARTED and STOPPING are tested before the request flag, so a tunnel that is up ends the
    // pending state even while the flag is still set.
    const QString status = m_tunnel->status();
    if (status == kStarted || status == kStopping)
        return false;
    if (m_connectRequested || status == kStarting)
        return true;
    if (!m_tunnel->isBusy())
        return false;
    // Busy while still stopped: the tunnel is working on a start that its status does not show
    // yet.
    return isStoppedStatus(status);
}

void DashboardScreen::onStatusChanged()
{
    if (!m_mounted || !m_tunnel || !m_listening)
        return;
    // Only a change of the pending state counts. The tunnel can report many changes during one
    // start, and restarting the timer on each would keep pushing the dialog back.
    const bool pending = isConnectPending();
    if (pending == m_lastPendingState)
        return;
    m_lastPendingState = pending;
    if (!pending) {
        m_stallTimer->stop();
        // Allows the next pending stretch a dialog of its own; within one stretch it is shown
        // once.
        m_stallDialogShown = false;
        closeStallDialog();
    } else if (!m_stallDialogShown) {
        m_stallTimer->stop();
        m_stallTimer->start(kStallDelay);
    }
}

void DashboardScreen::onStallTimer()
{
    if (!m_mounted || !m_tunnel)
        return;
    // The connect may have settled since the timer was armed, and a second dialog is never opened
    // over the first.
    if (!isConnectPending() || g_stallDialogOpen)
        return;
    // In the foreground: on screen, focused or not (a desktop window that
    // lost the focus is still in view).
    if (m_lifecycle == Qt::ApplicationActive || m_lifecycle == Qt::ApplicationInactive)
        showConnectStallDialog();
    else
        m_stallTimer->start(kStallRetry);
}

void DashboardScreen::rearmStallTimer()
{
    if (!m_mounted)
        return;
    m_stallTimer->stop();
    m_stallTimer->start(kStallRetry);
}

void DashboardScreen::showConnectStallDialog()
{
    // Without a view nobody would answer the request and the flags below would stay set, so it is
    // tried again later.
    if (!m_viewAttached || !AppLocalizations::instance()) {
        rearmStallTimer();
        return;
    }
    // Set before the signal, because the view may build or even close the dialog while the signal
    // is being sent; setting the flags afterwards would overwrite that.
    m_stallDialogShown = true;
    g_stallDialogOpen = true;
    m_ownsStallDialog = true;
    emit showStallDialogRequested();
}

void DashboardScreen::closeStallDialog()
{
    // Only asks the view to close a dialog that has been built. The flags are released when
    // stallDialogClosed() is called.
    if (stallDialogSlot())
        emit closeStallDialogRequested();
}

void DashboardScreen::stallDialogBuilt(QObject *dialog)
{
    stallDialogSlot() = dialog;
}

void DashboardScreen::stallDialogClosed()
{
    m_ownsStallDialog = false;
    g_stallDialogOpen = false;
    stallDialogSlot() = nullptr;
}

bool DashboardScreen::stallDialogOpen()
{
    return g_stallDialogOpen;
}

QObject *DashboardScreen::stallDialogContext()
{
    return stallDialogSlot();
}

// ---- view --------------------------------------------------------------------

void DashboardScreen::rebuild()
{
    // Remembers what the orb shows, so that runConnect() acts on the state the user tapped and not
    // on a newer one.
    m_builtStarted = m_tunnel && m_tunnel->status() == kStarted;
    emit viewChanged();
}

QString DashboardScreen::orbStatus() const
{
    return m_tunnel ? m_tunnel->status() : kStopped;
}

bool DashboardScreen::orbBusy() const
{
    // The request flag fills the gap before the tunnel itself is busy, while the configuration is
    // being fetched; through orbEnabled() it also turns away further taps in that time.
    return (m_tunnel && m_tunnel->isBusy()) || m_connectRequested;
}

bool DashboardScreen::orbEnabled() const
{
    return m_tunnel && m_tunnel->canToggle() && !orbBusy();
}

QString DashboardScreen::orbActionText() const
{
    if (!m_tunnel)
        return QString();
    // The tunnel does not know of the request yet, so its own text would still offer the action.
    if (m_connectRequested && !m_tunnel->isBusy())
        return AppLocalizations::instance()->connecting();
    return m_tunnel->actionText();
}

QString DashboardScreen::orbLabel() const
{
    if (!m_tunnel)
        return QString();
    return orbBusy() ? orbActionText() : m_tunnel->stateText();
}

LumvarenConnectionVisualState DashboardScreen::visualState() const
{
    return ConnectionVisuals::visualState(orbStatus(), orbBusy());
}

QString DashboardScreen::labelStateText() const
{
    if (!m_tunnel)
        return QString();
    if (!m_tunnel->isBusy() && !m_connectRequested)
        return m_tunnel->stateText();
    const QString status = m_tunnel->status();
    AppLocalizations *texts = AppLocalizations::instance();
    // Busy while still STARTED means that the tunnel is on its way down, so it shares the text
    // with STOPPING.
    return status == kStarted || status == kStopping ? texts->disconnecting() : texts->connecting();
}

QString DashboardScreen::labelActionText() const
{
    return m_tunnel ? m_tunnel->actionText() : QString();
}

ServiceLog *DashboardScreen::logModel() const
{
    return m_tunnel ? m_tunnel->logModel() : nullptr;
}

void DashboardScreen::setViewAttached(bool attached)
{
    if (m_viewAttached == attached)
        return;
    m_viewAttached = attached;
    emit viewAttachedChanged();
}

bool DashboardScreen::verifyPending() const { return m_verifyTimer->isActive(); }
bool DashboardScreen::retryVerifyPending() const { return m_retryVerifyTimer->isActive(); }
bool DashboardScreen::stallTimerPending() const { return m_stallTimer->isActive(); }

void DashboardScreen::toggleLogsSection()
{
    Haptics::instance()->tap();
    // No value means that no section is open.
    if (m_expandedSection == QLatin1String("logs"))
        m_expandedSection.reset();
    else
        m_expandedSection = QStringLiteral("logs");
    emit viewChanged();
}

void DashboardScreen::setRouteMode(bool global)
{
    runSetRouteMode(global);
}

QCoro::Task<> DashboardScreen::runSetRouteMode(bool global)
{
    QPointer<DashboardScreen> self(this);
    if (!m_account || !m_account->hasSettings() || m_account->isRouteModeGlobal() == global || m_routeModeBusy)
        co_return;
    // Read before the setting changes. Only a running tunnel has the mode applied to it; a stopped
    // one gets it at its next start through startInputs().
    const bool running = m_tunnel && m_tunnel->status() == kStarted;
    m_routeModeBusy = true;
    emit viewChanged();
    m_account->setRouteModeGlobal(global);
    if (running && m_tunnel)
        co_await m_tunnel->applyRouteMode(global);
    // The busy flag turned away further switches during the wait; it is lowered only if the screen
    // is still there.
    if (!self || !m_mounted)
        co_return;
    m_routeModeBusy = false;
    emit viewChanged();
}

void DashboardScreen::copyServiceLogs()
{
    if (!m_tunnel)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_tunnel->exportServiceLogs());
    KorrinMessenger::instance()->showInfo(AppLocalizations::instance()->logsCopied(), KorrinMessenger::kInfoDuration);
}
