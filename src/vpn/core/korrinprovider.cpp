/*
 * Keeps the client's view of the tunnel in step with the core and drives its starts and stops.
 * Status reaches it in two ways, as events handled by onStatus and as answers fetched by
 * syncStatus, and both set the status, the text, the busy flag, the watchdog and the connection
 * period that times the rule-set refresh. toggleWith sends a request and leaves the busy flag set;
 * a later event, a lost core or the watchdog clears it. Methods that wait on the core hold a
 * QPointer to this object and test it, then m_disposed, before touching members again. dispose()
 * cuts the connections and stops the timers and the log.
 */
#include "korrinprovider.h"

#include "applocalizations.h"
#include "async.h"
#include "clock.h"
#include "korrinchannel.h"
#include "logcategories.h"
#include "servicelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>

#include <stdexcept>

namespace {

// Decides whether toggleWith has anything to start with: an empty text or a null document counts
// as no configuration. An empty JSON object is not null, so it passes here and goes on to the
// channel.
bool isEmptyConfig(const std::variant<QString, Json> &config)
{
    if (const QString *text = std::get_if<QString>(&config))
        return text->isEmpty();
    return std::get<Json>(config).is_null();
}

// A QPointer, so the slot turns null by itself when the provider is deleted, for example by the
// application object that owns it, and appInstance() never returns a dangling pointer.
QPointer<KorrinProvider> &appProvider()
{
    static QPointer<KorrinProvider> provider;
    return provider;
}

std::chrono::milliseconds monotonicNow()
{
    return Clock::instance().monotonicNow();
}

} // namespace

KorrinProvider::KorrinProvider(KorrinChannel *channel, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_statusText(tunnelStatusText(TunnelStatus::Stopped))
    , m_log(new ServiceLog(this))
    , m_ruleSetRefreshTimer(new Timer(this))
    , m_watchdog(new Timer(this))
{
    m_ruleSetRefreshTimer->setSingleShot(true);
    connect(m_ruleSetRefreshTimer, &Timer::timeout, this, &KorrinProvider::onRuleSetRefreshTimer);
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &Timer::timeout, this, &KorrinProvider::onWatchdog);
    // A language change alters only the words, so the status properties are not notified.
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        if (!m_disposed)
            emit textsChanged();
    });
    // The cast gives null when the program runs without a GUI application; there is then no return
    // to the foreground to react to.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleConnection = connect(app, &QGuiApplication::applicationStateChanged, this,
                                        &KorrinProvider::onAppLifecycleChanged);
    }
    if (m_channel) {
        m_statusConnection = connect(m_channel, &KorrinChannel::statusReceived, this, &KorrinProvider::onStatus);
        m_coreConnections << connect(m_channel, &KorrinChannel::coreLost, this, &KorrinProvider::onCoreLost)
                          << connect(m_channel, &KorrinChannel::coreReturned, this, &KorrinProvider::onCoreReturned)
                          << connect(m_channel, &KorrinChannel::coreReachableChanged, this, &KorrinProvider::notify);
    }
    // Asked after the signals are connected, so a status event that arrives while the answer is on
    // its way is not missed. The returned tasks are dropped here; a QCoro task starts at once and
    // runs on without its handle.
    syncStatus();
    initLogFile();
}

KorrinProvider::~KorrinProvider()
{
    dispose();
    // The QPointer still points here at this stage, because it is cleared only in the QObject
    // destructor. Clearing it now keeps appInstance() from handing out a half-destroyed provider.
    if (appProvider() == this)
        appProvider() = nullptr;
}

KorrinProvider *KorrinProvider::appInstance()
{
    if (!appProvider())
        appProvider() = new KorrinProvider(KorrinChannel::instance(), QCoreApplication::instance());
    return appProvider();
}

void KorrinProvider::setAppInstance(KorrinProvider *provider)
{
    appProvider() = provider;
}

KorrinProvider *KorrinProvider::create(QQmlEngine *, QJSEngine *)
{
    KorrinProvider *provider = appInstance();
    // Without this the QML engine takes ownership of the singleton and deletes it along with the
    // engine, although C++ code shares the same object.
    QQmlEngine::setObjectOwnership(provider, QQmlEngine::CppOwnership);
    return provider;
}

bool KorrinProvider::serviceReachable() const
{
    return m_channel && m_channel->isCoreReachable();
}

// Picks the message for a refused request. An absent core refuses everything, so the specific text
// is used only when the core can be reached.
QString KorrinProvider::unreachableOr(const QString &text) const
{
    return serviceReachable() ? text : AppLocalizations::instance()->serviceUnreachable();
}

bool KorrinProvider::canToggle() const
{
    return !m_busy && !isTunnelTransition(m_status);
}

QColor KorrinProvider::statusColor() const
{
    if (m_status == TunnelStatus::Started)
        return QColor(0x4C, 0xAF, 0x50);
    if (isTunnelTransition(m_status))
        return QColor(0xFF, 0x98, 0x00);
    return QColor(0xF4, 0x43, 0x36);
}

QString KorrinProvider::actionText() const
{
    const AppLocalizations *texts = AppLocalizations::instance();
    if (m_status == TunnelStatus::Starting)
        return texts->connecting();
    if (m_status == TunnelStatus::Stopping)
        return texts->disconnecting();
    // From here the status is steady. While a toggle waits for the core's first report, the old
    // status tells its direction: busy with a stopped tunnel reads as connecting, busy with a
    // started one as disconnecting.
    if (!m_busy)
        return m_status == TunnelStatus::Started ? texts->disconnect() : texts->connectLabel();
    return isTunnelStopLike(m_status) ? texts->connecting() : texts->disconnecting();
}

QString KorrinProvider::stateText() const
{
    const AppLocalizations *texts = AppLocalizations::instance();
    if (m_status == TunnelStatus::Started)
        return texts->connected();
    if (m_status == TunnelStatus::Starting)
        return texts->connecting();
    if (m_status == TunnelStatus::Stopping)
        return texts->disconnecting();
    return texts->disconnected();
}

void KorrinProvider::notify()
{
    if (m_disposed)
        return;
    emit changed();
    // The action and state texts have their own notification signal, so both signals are needed
    // after a status change.
    emit textsChanged();
}

void KorrinProvider::showError(const QPointer<QObject> &context, const QString &message)
{
    // With no context, which is the default for toggle(), the message is dropped.
    if (context)
        emit errorRaised(message, context.data());
}

QCoro::Task<> KorrinProvider::toggle(QObject *context, Json document)
{
    return toggleWith(context, StartConfig(std::in_place_type<Json>, std::move(document)));
}

QCoro::Task<> KorrinProvider::toggle(QObject *context, QString configText)
{
    return toggleWith(context, StartConfig(std::in_place_type<QString>, std::move(configText)));
}

// Does the work of both toggle() forms. The configuration is taken by value so that it lives in
// the coroutine's frame across the waits. A tunnel that is down goes through the permission check,
// the permission request if needed, a wait, the configuration check and the start; a started one
// is asked to stop.
QCoro::Task<> KorrinProvider::toggleWith(QObject *context, StartConfig config)
{
    if (m_disposed || m_busy || isTunnelTransition(m_status))
        co_return;
    QPointer<KorrinProvider> self(this);
    const QPointer<QObject> caller(context);
    // Set before the first wait, so a second press returns at the check above. Unless the object
    // is gone or disposed, each way out below must clear this flag or arm the watchdog, or the
    // control would stay locked.
    m_busy = true;
    notify();
    try {
        if (!m_channel)
            throw std::runtime_error("no core channel");
        const QPointer<KorrinChannel> channel = m_channel;
        if (isTunnelStopLike(m_status)) {
            const bool permitted = co_await channel->checkKorrinPermission();
            // The order matters: self must be tested first, because reading m_disposed on a
            // deleted object is undefined. The same holds after each wait below.
            if (!self || m_disposed)
                co_return;
            if (!permitted) {
                if (!channel)
                    throw std::runtime_error("no core channel");
                const bool granted = co_await channel->requestKorrinPermission();
                if (!self || m_disposed)
                    co_return;
                if (!granted) {
                    // No core at all refuses everything: say that, not a missing permission.
                    showError(caller, unreachableOr(AppLocalizations::instance()->servicePermissionRequired()));
                    m_busy = false;
                    notify();
                    co_return;
                }
                // Gives the core 800 ms after a fresh grant before it is asked to start; a
                // permission that was already there skips this wait.
                co_await Async::delay(kPermissionGrantWait);
                if (!self || m_disposed)
                    co_return;
            }
            // Checked only after the permission steps, so a user without permission hears about
            // that first.
            if (isEmptyConfig(config)) {
                showError(caller, QString::fromLatin1(kConfigurationMissing));
                m_busy = false;
                notify();
                co_return;
            }
            // The channel may have been deleted during the waits above, which the QPointer shows
            // as null.
            if (!channel)
                throw std::runtime_error("no core channel");
            // Named: GCC 12 destroys temporaries inside a co_await expression twice.
            QCoro::Task<bool> start = std::holds_alternative<Json>(config)
                                          ? channel->startKorrin(std::get<Json>(config))
                                          : channel->startKorrin(std::get<QString>(config));
            const bool accepted = co_await std::move(start);
            if (!self || m_disposed)
                co_return;
            if (!accepted) {
                showError(caller, unreachableOr(AppLocalizations::instance()->startServiceFailed()));
                m_busy = false;
                notify();
                co_return;
            }
            // Busy until the core reports; the watchdog ends a wait that never does.
            armWatchdog();
        } else if (m_status == TunnelStatus::Started) {
            const bool accepted = co_await channel->stopKorrin();
            if (!self || m_disposed)
                co_return;
            if (!accepted) {
                m_busy = false;
                notify();
                showError(caller, unreachableOr(AppLocalizations::instance()->stopServiceFailed()));
                co_return;
            }
            armWatchdog();
        } else {
            // A status the client does not know: nothing to start or stop.
            // Read the status again rather than stay busy.
            m_busy = false;
            notify();
            co_await syncStatus();
        }
    } catch (...) {
        // A wait may also end in an exception after the provider was deleted, so the same test
        // comes first here.
        if (!self || m_disposed)
            co_return;
        m_busy = false;
        // Reached for a missing channel and for any exception above. No message is raised; the
        // failure shows only through the Invalid status.
        m_status = TunnelStatus::Invalid;
        m_statusText = tunnelStatusText(TunnelStatus::Invalid);
        notify();
    }
}

// No member is used after the wait, so this coroutine needs no guard on its own lifetime.
QCoro::Task<bool> KorrinProvider::applyRouteMode(bool global)
{
    if (m_disposed || m_status != TunnelStatus::Started || !m_channel)
        co_return false;
    const bool switched = co_await m_channel->selectOutbound(QStringLiteral("DomesticSplit"),
                                                             global ? QStringLiteral("Proxy") : QStringLiteral("direct-out"));
    co_return switched;
}

QCoro::Task<> KorrinProvider::syncStatus()
{
    if (m_disposed || !m_channel)
        co_return;
    QPointer<KorrinProvider> self(this);
    // Remembered so that a status text that changed during the wait can be told from an unchanged
    // one; the newer report then wins over this answer.
    const QString before = m_statusText;
    const QString answer = co_await m_channel->getKorrinStatus();
    // A toggle, an event or a disposal since the question makes the answer
    // stale (any new report counts, also one the client does not know).
    if (!self || m_disposed || m_busy || m_statusText != before)
        co_return;
    m_statusText = answer;
    m_status = tunnelStatusFromText(answer);
    m_busy = isTunnelTransition(m_status);
    if (m_busy)
        armWatchdog();
    else
        m_watchdog->stop();
    if (m_status == TunnelStatus::Started) {
        // An answer of started while a connection is already timed keeps its start time, so
        // reading the status again, as on each return to the foreground, does not put off the
        // rule-set refresh.
        if (!m_connectedAt) {
            m_connectedAt = monotonicNow();
            m_ruleSetRefreshed = false;
            armRuleSetRefreshTimer();
        }
    } else {
        endPeriod();
    }
    notify();
}

void KorrinProvider::onStatus(const QString &status)
{
    if (m_disposed)
        return;
    // Kept before the overwrite: only a change into started begins a new connection period. A
    // repeated started event leaves the start time and the refreshed flag alone.
    const TunnelStatus previous = m_status;
    m_statusText = status;
    m_status = tunnelStatusFromText(status);
    m_busy = isTunnelTransition(m_status);
    // A transition the core reports may stall as well.
    if (m_busy)
        armWatchdog();
    else
        m_watchdog->stop();
    if (m_status == TunnelStatus::Started && previous != TunnelStatus::Started) {
        m_connectedAt = monotonicNow();
        m_ruleSetRefreshed = false;
        armRuleSetRefreshTimer();
    } else if (m_status != TunnelStatus::Started) {
        endPeriod();
    }
    notify();
}

void KorrinProvider::onCoreLost()
{
    if (m_disposed)
        return;
    // What the core said last may no longer be true: not busy any more, and
    // the status read again at once ("STOPPED" when no core answers).
    qCInfo(lcVpn).noquote() << "[KorrinProvider] Lost the connection to the core; reading the status again";
    m_serviceLost = true;
    // Cleared before syncStatus(), which would otherwise drop its answer. The connection period is
    // left alone here: if the answer is still started it goes on, otherwise syncStatus() ends it.
    m_busy = false;
    m_watchdog->stop();
    notify();
    syncStatus();
}

void KorrinProvider::onCoreReturned()
{
    if (m_disposed)
        return;
    qCInfo(lcVpn).noquote() << "[KorrinProvider] The core is back; reading the status again";
    m_serviceLost = false;
    notify();
    // Read again because the core may have come back in another state than the one last seen.
    syncStatus();
}

void KorrinProvider::endPeriod()
{
    // An empty start time is what lets syncStatus() recognise the next started answer as a new
    // connection and arm the refresh for it.
    m_connectedAt.reset();
    cancelRuleSetRefreshTimer();
}

void KorrinProvider::armWatchdog()
{
    m_watchdog->start(kTransitionWatchdog);
}

void KorrinProvider::onWatchdog()
{
    if (m_disposed)
        return;
    qCInfo(lcVpn).noquote() << "[KorrinProvider] No status from the core for"
                            << kTransitionWatchdog.count() / 1000 << "s; reading it again";
    // Cleared so that syncStatus() accepts the answer. If the core still reports a transition,
    // syncStatus() sets the flag and arms the watchdog again, so a stalled transition is asked
    // about again after another 30 s.
    m_busy = false;
    notify();
    syncStatus();
}

void KorrinProvider::armRuleSetRefreshTimer()
{
    // A timer already running is left to finish, not started over.
    if (!m_ruleSetRefreshTimer->isActive())
        m_ruleSetRefreshTimer->start(kRuleSetRefreshDelay);
}

void KorrinProvider::cancelRuleSetRefreshTimer()
{
    m_ruleSetRefreshTimer->stop();
}

void KorrinProvider::onRuleSetRefreshTimer()
{
    if (m_disposed)
        return;
    // Tested again when the timer fires, because a failed toggle sets Invalid without stopping
    // this timer.
    if (m_status == TunnelStatus::Started) {
        m_ruleSetRefreshed = true;
        startRuleSetRefresh();
    }
}

// Catches up on a refresh whose time has passed without the timer having fired, and does so at
// most once per connection.
void KorrinProvider::checkRuleSetRefreshDue()
{
    if (m_disposed || m_status != TunnelStatus::Started || m_ruleSetRefreshed || !m_connectedAt)
        return;
    // Connected at 50000 ms, the refresh is due from 650000 ms on: at 649999 the difference is
    // 599999 and this returns.
    if (monotonicNow() - *m_connectedAt < kRuleSetRefreshDelay)
        return;
    cancelRuleSetRefreshTimer();
    // Set before the refresh runs, and kept even if it throws or none is set, so there is no
    // second try in the same connection.
    m_ruleSetRefreshed = true;
    startRuleSetRefresh();
}

void KorrinProvider::startRuleSetRefresh()
{
    if (!m_ruleSetRefresh)
        return;
    try {
        m_ruleSetRefresh();
    } catch (...) {
        // The refresh is best effort; its failures change nothing here.
    }
}

void KorrinProvider::onAppLifecycleChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && !m_disposed)
        resumeAndCheck();
}

QCoro::Task<> KorrinProvider::resumeAndCheck()
{
    QPointer<KorrinProvider> self(this);
    // Awaited first, so that the check below works on the core's present status and not on the one
    // from before the pause.
    co_await syncStatus();
    if (self)
        checkRuleSetRefreshDue();
}

QCoro::Task<> KorrinProvider::initLogFile()
{
    if (!m_channel)
        co_return;
    QPointer<KorrinProvider> self(this);
    const std::optional<QString> path = co_await m_channel->getLogFilePath();
    if (self && !m_disposed)
        useLogPath(path);
}

void KorrinProvider::useLogPath(const std::optional<QString> &path)
{
    // Without a usable path the log is not started; nothing else depends on it.
    if (!path || path->isEmpty()) {
        qCInfo(lcVpn).noquote() << "[KorrinProvider] Error: No log path returned from native";
        return;
    }
    // The file is only ever read or emptied; a relative path would point
    // into the client's own working directory.
    if (!QDir::isAbsolutePath(*path)) {
        qCWarning(lcVpn).noquote() << "[KorrinProvider] Error initializing log file: the path is not absolute";
        return;
    }
    qCInfo(lcVpn).noquote() << "[KorrinProvider] Using native log path: " + *path;
    m_log->start(*path);
}

QStringList KorrinProvider::logs() const
{
    return m_log->lines();
}

void KorrinProvider::clearLogs()
{
    // After disposal the log can still be read and exported, but no longer emptied.
    if (m_disposed)
        return;
    m_log->clear();
}

QString KorrinProvider::exportServiceLogs() const
{
    return m_log->exportText();
}

void KorrinProvider::toggleTunnel(QObject *context, const QString &configText)
{
    // The task is dropped, so QML gets no result; the outcome arrives through the properties and
    // errorRaised.
    toggle(context, configText);
}

void KorrinProvider::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that handlers and suspended coroutines that run from now on return without
    // changing anything. The check above makes a second call harmless, such as the destructor's
    // after an explicit dispose().
    m_disposed = true;
    disconnect(m_lifecycleConnection);
    m_log->stop();
    m_ruleSetRefreshTimer->stop();
    m_watchdog->stop();
    disconnect(m_statusConnection);
    for (const QMetaObject::Connection &c : std::as_const(m_coreConnections))
        disconnect(c);
    // Ends the status stream for the channel's other listeners too, since the channel may be
    // shared.
    if (m_channel)
        m_channel->dispose();
}

#include "moc_korrinprovider.cpp"
