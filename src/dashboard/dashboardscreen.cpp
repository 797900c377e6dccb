/*
 * Joins the dashboard's view to the account, the tunnel, the server source and the ConnectFlow
 * that carries out connects. App-wide slots hold the shared objects, and the constructor takes
 * them over once its own parts exist; afterFirstFrame then starts the watching, the latency test
 * and the expiry timer, and dispose stops them. Longer work runs in coroutines that hold guarded
 * pointers and test them after a wait, because the screen, account or tunnel may be gone by then.
 * Views read the orb and label getters again when viewChanged is emitted.
 */
#include "dashboardscreen.h"

#include "applocalizations.h"
#include "async.h"
#include "clienterror.h"
#include "clock.h"
#include "countrynames.h"
#include "logcategories.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "korrintunnel.h"
#include "startuptrace.h"

#include <QClipboard>
#include <QGuiApplication>

namespace DashboardScreenLog {

// Developer log lines of the dashboard's flows; `error` adds the failure.
void warn(const QString &line, std::exception_ptr error = nullptr)
{
    if (error)
        qCWarning(lcVpn).noquote() << line << ClientError::describe(error);
    else
        qCWarning(lcVpn).noquote() << line;
}

// The rows of the source's server list for the latency test; none without
// a source or a list.
std::optional<QList<NodeProber::ServerRow>> latencyRows(ServerPickerSource *source)
{
    // No value means there is no list to test, which differs from an empty result for a list
    // without usable rows.
    if (!source || !source->available())
        return std::nullopt;
    const Json servers = source->servers();
    if (!servers.is_array())
        return std::nullopt;
    QList<NodeProber::ServerRow> rows;
    for (const Json &s : servers) {
        // Entries that are not objects are skipped. A missing or non-text field becomes an empty
        // string, so its row still counts.
        if (s.is_object())
            rows.append({JsonRead::stringIfString(s, "country").value_or(QString()),
                         JsonRead::stringIfString(s, "zone").value_or(QString()),
                         JsonRead::stringIfString(s, "addr").value_or(QString())});
    }
    return rows;
}

// Reads the tunnel's status while the tunnel exists.
std::function<std::optional<QString>()> statusReader(QPointer<DashboardTunnel> tunnel)
{
    // The guarded pointer is captured by value, so the reader can outlive the tunnel and then
    // reports no status.
    return [tunnel]() -> std::optional<QString> {
        return tunnel ? std::optional<QString>(tunnel->status()) : std::nullopt;
    };
}

} // namespace DashboardScreenLog

namespace {

// The slots hold guarded pointers: they own nothing and read as null once the object is destroyed.
// Being function statics, they are built at first use.
QPointer<DashboardAccount> &appAccountSlot()
{
    static QPointer<DashboardAccount> account;
    return account;
}

QPointer<ServerPickerSource> &appServerSourceSlot()
{
    static QPointer<ServerPickerSource> source;
    return source;
}

QPointer<DashboardTunnel> &appTunnelSlot()
{
    static QPointer<DashboardTunnel> tunnel;
    return tunnel;
}

DashboardScreen::Navigator &appNavigatorSlot()
{
    static DashboardScreen::Navigator go;
    return go;
}

DashboardScreen::Navigator &appPageOpenerSlot()
{
    static DashboardScreen::Navigator push;
    return push;
}

} // namespace

DashboardScreen::DashboardScreen(QObject *parent)
    : QObject(parent),
      m_flow(new ConnectFlow(this))
{
    // viewChanged is connected before followService, so for one change of the flow the views are
    // told first and the lost-connection message comes after.
    QObject::connect(m_flow, &ConnectFlow::changed, this, &DashboardScreen::viewChanged);
    QObject::connect(m_flow, &ConnectFlow::changed, this, &DashboardScreen::followService);
    QObject::connect(m_flow, &ConnectFlow::messageRequested, this, &DashboardScreen::showMessage);
    QObject::connect(m_flow, &ConnectFlow::navigationRequested, this, &DashboardScreen::go);
    QObject::connect(m_flow, &ConnectFlow::cueRequested, this, &DashboardScreen::giveCue);
    QObject::connect(m_flow, &ConnectFlow::showStallDialogRequested, this, &DashboardScreen::showStallDialogRequested);
    QObject::connect(m_flow, &ConnectFlow::closeStallDialogRequested, this,
                     &DashboardScreen::closeStallDialogRequested);
    // The app's navigator is looked up at the time of the call, so one set after this screen was
    // built is still used; until then a navigation request does nothing.
    m_navigate = [](const QString &path) {
        if (appNavigatorSlot())
            appNavigatorSlot()(path);
    };
    // The cast gives null when the application object is not a GUI one; lifecycle changes are then
    // not followed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                                 &DashboardScreen::onAppLifecycleChanged);
    }
    // The rows are read through m_serverSource when the test asks for them, so a source set after
    // construction is the one tested.
    m_latencyTest = new ServerLatencyTest(
        [self = QPointer<DashboardScreen>(this)]() -> QCoro::Task<std::optional<QList<NodeProber::ServerRow>>> {
            // The list is loaded first: on a first start the dashboard's
            // first frame comes before the account's server list, and a
            // test over no rows would leave the card's spinner for good.
            if (const QPointer<DashboardAccount> acct = self ? self->account() : nullptr) {
                try {
                    co_await acct->loadServers();
                } catch (...) {
                    // The test takes the rows there are.
                }
            }
            if (!self || !self->isMounted())
                co_return std::nullopt;
            co_return DashboardScreenLog::latencyRows(self->m_serverSource);
        },
        this);
    m_expiryTimer = new Timer(this);
    QObject::connect(m_expiryTimer, &Timer::timeout, this, &DashboardScreen::checkExpiry);
    // The setters come last because setAccount and setTunnel go through m_flow, whose signals are
    // connected by now.
    setAccount(appAccount());
    setTunnel(appTunnel());
    setServerSource(appServerSourceSlot());
}

void DashboardScreen::setAppServerSource(ServerPickerSource *source)
{
    appServerSourceSlot() = source;
}

void DashboardScreen::setServerSource(ServerPickerSource *source)
{
    // The connection to the earlier source is cut first, or its changes would go on refreshing the
    // card. Before the first source there is nothing to cut, and disconnecting an empty connection
    // does nothing.
    QObject::disconnect(m_serverConnection);
    m_serverSource = source;
    if (source)
        m_serverConnection = QObject::connect(source, &ServerPickerSource::changed, this,
                                              &DashboardScreen::serverCardChanged);
    emit serverCardChanged();
}

DashboardScreen::~DashboardScreen()
{
    // m_flow is still alive here, as QObject deletes children after this destructor body has run.
    dispose();
}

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
    // A tunnel set through setAppTunnel wins. Otherwise one is made on the first call that finds a
    // provider; without a provider the slot stays null and the next call tries again.
    if (!appTunnelSlot()) {
        KorrinProvider *provider = KorrinProvider::appInstance();
        if (provider)
            appTunnelSlot() = new KorrinTunnel(provider, provider);
    }
    return appTunnelSlot();
}

void DashboardScreen::setAppNavigator(Navigator go)
{
    appNavigatorSlot() = std::move(go);
}

void DashboardScreen::setAppPageOpener(Navigator push)
{
    appPageOpenerSlot() = std::move(push);
}

void DashboardScreen::setAccount(DashboardAccount *account)
{
    QObject::disconnect(m_accountConnection);
    QObject::disconnect(m_settingsConnection);
    // The flow gets the new account before the signals below go out, so views that read again in
    // reply see the new values. A null account is passed on in the same way.
    m_flow->setAccount(account);
    if (account) {
        m_accountConnection = QObject::connect(account, &DashboardAccount::accountChanged, this,
                                               &DashboardScreen::accountChanged);
        m_settingsConnection = QObject::connect(account, &DashboardAccount::settingsChanged, this,
                                                &DashboardScreen::settingsChanged);
    }
    emit accountChanged();
    emit settingsChanged();
}

void DashboardScreen::setTunnel(DashboardTunnel *tunnel)
{
    m_flow->setTunnel(tunnel);
}

// ---- lifecycle ---------------------------------------------------------------

void DashboardScreen::afterFirstFrame()
{
    if (!isMounted())
        return;
    StartupTrace::mark(QStringLiteral("dashboard first frame"));
    m_flow->startWatching();
    if (hasServerCard())
        m_latencyTest->run(false);
    // The expiry watch: on every account change, every minute, and now.
    QObject::disconnect(m_expiryConnection);
    // The earlier connection was dropped just above, so calling this method twice does not run
    // checkExpiry twice for one account change.
    if (account())
        m_expiryConnection = QObject::connect(account(), &DashboardAccount::accountChanged, this,
                                              &DashboardScreen::checkExpiry);
    m_expiryTimer->stop();
    m_expiryTimer->start(kExpiryCheckInterval);
    checkExpiry();
}

void DashboardScreen::onAppLifecycleChanged(Qt::ApplicationState state)
{
    m_flow->setAppState(state);
    // The membership may have run out while the app was in the background, so coming back checks
    // at once instead of waiting for the next timer tick.
    if (state == Qt::ApplicationActive)
        checkExpiry();
}

void DashboardScreen::dispose()
{
    if (!isMounted())
        return;
    // The account connections, the timer and the latency test are ended before the flow, so no
    // account change or tick can start an expiry check on a flow that is being taken down.
    QObject::disconnect(m_accountConnection);
    QObject::disconnect(m_settingsConnection);
    QObject::disconnect(m_lifecycleConnection);
    QObject::disconnect(m_expiryConnection);
    QObject::disconnect(m_serverConnection);
    m_expiryTimer->stop();
    m_latencyTest->cancel();
    m_flow->dispose();
}

// ---- the flow's reports ------------------------------------------------------

void DashboardScreen::go(const QString &path)
{
    if (m_navigate)
        m_navigate(path);
}

void DashboardScreen::showMessage(ConnectFlow::MessageKind kind, const QString &message, QObject *context)
{
    KorrinMessenger *messenger = KorrinMessenger::instance();
    if (kind == ConnectFlow::MessageKind::error)
        messenger->showError(message, context);
    else
        messenger->showWarning(message, KorrinMessenger::kDefaultDuration, context);
}

void DashboardScreen::followService()
{
    // Said once when the connection to the core breaks; the notice stays
    // until it is back.
    const bool lost = isMounted() && tunnel() && tunnel()->serviceLost();
    if (lost && !m_serviceWasLost)
        KorrinMessenger::instance()->showError(AppLocalizations::instance()->serviceConnectionLost());
    // Stored after each report of the flow, so a connection that comes back and breaks again is
    // announced again.
    m_serviceWasLost = lost;
}

QString DashboardScreen::serviceNotice() const
{
    if (!tunnel())
        return QString();
    AppLocalizations *texts = AppLocalizations::instance();
    // Unreachable is tested first and hides the lost notice when both hold.
    if (!tunnel()->serviceReachable())
        return texts->serviceUnreachable();
    if (tunnel()->serviceLost())
        return texts->serviceConnectionLost();
    return QString();
}

void DashboardScreen::giveCue(ConnectFlow::Cue cue)
{
    if (cue == ConnectFlow::Cue::error)
        Haptics::instance()->error();
    else
        Haptics::instance()->warning();
}

// ---- connect flow ------------------------------------------------------------

void DashboardScreen::connectOrb(QObject *context)
{
    // orbEnabled() is false while the tunnel is busy or a connect is requested, so a second tap
    // during that time starts nothing.
    if (!orbEnabled())
        return;
    m_flow->runConnect(context);
}

// ---- view --------------------------------------------------------------------

QString DashboardScreen::orbStatus() const
{
    // Without a tunnel the orb is drawn as stopped, not left without a state.
    return tunnel() ? tunnel()->status() : tunnelStatusText(TunnelStatus::Stopped);
}

bool DashboardScreen::orbBusy() const
{
    // A connect request counts as busy even while the tunnel itself reports no activity; this
    // closes the gap in which a second tap could get through.
    return (tunnel() && tunnel()->isBusy()) || connectRequested();
}

bool DashboardScreen::orbEnabled() const
{
    return tunnel() && tunnel()->canToggle() && !orbBusy();
}

QString DashboardScreen::orbActionText() const
{
    if (!tunnel())
        return QString();
    // In that gap the tunnel's own action text would still describe an idle tunnel, so the
    // connecting text takes its place.
    if (connectRequested() && !tunnel()->isBusy())
        return AppLocalizations::instance()->connecting();
    return tunnel()->actionText();
}

QString DashboardScreen::orbLabel() const
{
    if (!tunnel())
        return QString();
    return orbBusy() ? orbActionText() : tunnel()->stateText();
}

LumvarenConnectionVisualState DashboardScreen::visualState() const
{
    return ConnectionVisuals::visualState(orbStatus(), orbBusy());
}

QString DashboardScreen::labelStateText() const
{
    if (!tunnel())
        return QString();
    if (!tunnel()->isBusy() && !connectRequested())
        return tunnel()->stateText();
    // While something is under way, Started and Stopping mean the tunnel is going down and the
    // rest mean it is coming up. For a started tunnel this agrees with
    // ConnectionVisuals::visualState.
    const TunnelStatus status = tunnel()->tunnelStatus();
    AppLocalizations *texts = AppLocalizations::instance();
    return status == TunnelStatus::Started || status == TunnelStatus::Stopping ? texts->disconnecting()
                                                                               : texts->connecting();
}

QString DashboardScreen::labelActionText() const
{
    return tunnel() ? tunnel()->actionText() : QString();
}

ServiceLog *DashboardScreen::logModel() const
{
    return tunnel() ? tunnel()->logModel() : nullptr;
}

void DashboardScreen::setViewAttached(bool attached)
{
    if (m_viewAttached == attached)
        return;
    m_viewAttached = attached;
    m_flow->setViewAttached(attached);
    emit viewAttachedChanged();
}

void DashboardScreen::toggleLogsSection()
{
    Haptics::instance()->tap();
    // An empty optional compares unequal to the text, so the first call opens the section and the
    // next one closes it.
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

// The setting is written first and a started tunnel is then asked to follow. If it refuses or
// throws, the setting is turned back and an error is shown; otherwise the configuration is fetched
// again for the new mode. m_routeModeBusy spans the whole exchange, so a second switch is ignored
// until this one has ended.
QCoro::Task<> DashboardScreen::runSetRouteMode(bool global)
{
    QPointer<DashboardScreen> self(this);
    if (!account() || !account()->hasSettings() || account()->isRouteModeGlobal() == global || m_routeModeBusy)
        co_return;
    // Just a started tunnel is asked to switch. In other statuses this stays null, applied stays
    // true and the new setting alone is enough.
    const QPointer<DashboardTunnel> running =
        tunnel() && tunnel()->tunnelStatus() == TunnelStatus::Started ? tunnel() : nullptr;
    m_routeModeBusy = true;
    emit viewChanged();
    account()->setRouteModeGlobal(global);
    bool applied = true;
    if (running) {
        try {
            applied = co_await running->applyRouteMode(global);
        } catch (...) {
            DashboardScreenLog::warn(QStringLiteral("[Dashboard] route mode switch failed:"), std::current_exception());
            applied = false;
        }
    }
    // self is tested first because isMounted() belongs to this object, which may have been
    // destroyed during the wait.
    if (!self || !isMounted())
        co_return;
    if (!applied) {
        // The running tunnel kept its mode: so does the setting.
        if (account())
            account()->setRouteModeGlobal(!global);
        showError(AppLocalizations::instance()->somethingWentWrong());
        m_routeModeBusy = false;
        emit viewChanged();
        co_return;
    }
    // Forces a fresh configuration, keeps the selected zone and does not restart: a running tunnel
    // has already taken the new mode through applyRouteMode.
    co_await reloadConfig(std::nullopt, true, true, false);
    if (!self || !isMounted())
        co_return;
    m_routeModeBusy = false;
    emit viewChanged();
}

void DashboardScreen::openPage(const QString &path)
{
    if (appPageOpenerSlot())
        appPageOpenerSlot()(path);
}

void DashboardScreen::copyServiceLogs()
{
    if (!tunnel())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(tunnel()->exportServiceLogs());
    KorrinMessenger::instance()->showInfo(AppLocalizations::instance()->logsCopied(), KorrinMessenger::kInfoDuration);
}

void DashboardScreen::showError(const QString &message, QObject *context)
{
    KorrinMessenger::instance()->showError(message, context);
}

// ---- configuration reload ------------------------------------------------------

QCoro::Task<> DashboardScreen::reloadConfig(std::optional<QString> node, bool forceRefresh, bool keepNode,
                                            bool restartIfRunning)
{
    QPointer<DashboardScreen> self(this);
    const QPointer<DashboardAccount> acct = account();
    // Without an API or a signed-in account the reload ends silently; the messages below are for a
    // fetch that was tried and gave nothing usable.
    if (!acct || !acct->hasApi() || !acct->isAuthenticated())
        co_return;
    AppLocalizations *texts = AppLocalizations::instance();
    std::optional<QString> config;
    try {
        if (forceRefresh)
            config = co_await acct->refreshConfig();
        else
            config = co_await acct->getConfig();
    } catch (...) {
        DashboardScreenLog::warn(QStringLiteral("[Dashboard] configuration reload failed:"), std::current_exception());
        if (self && isMounted())
            showError(texts->serviceConfigUnavailable());
        co_return;
    }
    if (!self || !isMounted() || !acct)
        co_return;
    // This comes before the zone is stored, so a missing or empty configuration leaves the earlier
    // selection in place.
    if (!config || config->isEmpty()) {
        showError(texts->serviceConfigUnavailable());
        co_return;
    }
    std::optional<QString> zone;
    if (keepNode) {
        // With keepNode the zone comes from the settings and the node argument is ignored.
        zone = acct->hasSettings() ? acct->selectedZone() : std::nullopt;
    } else {
        zone = node;
        acct->setSelectedZone(node);
    }
    const bool global = acct->hasSettings() && acct->isRouteModeGlobal();
    const QString carried = *config;
    // The configuration is prepared even when no tunnel runs; the restart further down is what
    // depends on a started one.
    const Json prepared = co_await m_flow->prepareCarried(carried, global, zone);
    if (!self || !isMounted())
        co_return;
    emit viewChanged();

    const QPointer<DashboardTunnel> t = tunnel();
    if (!t || t->tunnelStatus() != TunnelStatus::Started || !restartIfRunning)
        co_return;
    bool stopped = false;
    bool failed = false;
    try {
        // toggle() works in both directions: here it stops the started tunnel, and the call after
        // the loop starts it with the prepared configuration.
        co_await t->toggle(this, Json());
        // Polls at most kRestartStopPolls times and ends early on Stopped. The tunnel pointer is
        // tested in each round because the tunnel may be destroyed during a delay.
        for (int i = 0; i < kRestartStopPolls && t && t->tunnelStatus() != TunnelStatus::Stopped; ++i)
            co_await Async::delay(kRestartStopPoll);
        // The loop can also end by its limit or by the loss of the tunnel, so the status is read
        // again. Toggling before Stopped is reached could not be relied on as a start.
        stopped = t && t->tunnelStatus() == TunnelStatus::Stopped;
        if (stopped && self && isMounted()) {
            co_await t->toggle(this, prepared);
            if (self && isMounted())
                m_flow->checkRestart(this, carried, global, zone);
        }
    } catch (...) {
        DashboardScreenLog::warn(QStringLiteral("Error restarting service with new config:"), std::current_exception());
        failed = true;
    }
    // Two failures meet here: an exception, logged in the handler above, and a tunnel that did not
    // stop in time, logged below. The user gets the same message for both. A screen closed after a
    // proper stop is neither.
    if (!stopped || failed) {
        if (!failed)
            DashboardScreenLog::warn(QStringLiteral("Error restarting service with new config: the tunnel did not stop"));
        if (self && isMounted())
            showError(texts->startServiceFailed());
    }
}

// ---- server card and picker ------------------------------------------------------

QString DashboardScreen::serverZoneName() const
{
    if (serverIsAuto())
        return AppLocalizations::instance()->smartSelection();
    return CountryNames::localizedName(m_serverSource->zoneLabel(), CountryNames::instance()->localeTag());
}

QString DashboardScreen::serverZoneFlag() const
{
    // Smart selection has no flag; the empty text stands for that.
    return serverIsAuto() ? QString() : CountryNames::flagEmoji(m_serverSource->zoneLabel());
}

void DashboardScreen::openServerPicker(QObject *card)
{
    runOpenServerPicker(card);
}

QCoro::Task<> DashboardScreen::runOpenServerPicker(QObject *card)
{
    QPointer<DashboardScreen> self(this);
    QPointer<QObject> context(card);
    const QPointer<DashboardAccount> acct = account();
    // An empty list counts as no list, so the first load is awaited before the picker opens. With
    // rows at hand the picker opens at once.
    const bool hasList = m_serverSource && m_serverSource->servers().is_array() && !m_serverSource->servers().empty();
    if (acct) {
        if (hasList) {
            acct->loadServers(); // in the background; the picker follows the list
        } else {
            try {
                co_await acct->loadServers();
            } catch (...) {
                // The picker opens with the list it has.
            }
        }
    }
    // The card that asked may have been destroyed while the list loaded; the request is then
    // dropped.
    if (!self || !isMounted() || !context)
        co_return;
    emit serverPickerRequested(context);
}

ServerPicker *DashboardScreen::createServerPicker()
{
    auto *picker = new ServerPicker(m_serverSource, this);
    if (m_pickerProber)
        picker->setProber(m_pickerProber);
    QPointer<DashboardScreen> self(this);
    // The picker keeps this callback, so it captures a guarded pointer and a choice made after the
    // screen is gone does nothing.
    picker->setOnSelected([self](std::optional<QString> node) -> QCoro::Task<> {
        if (self)
            co_await self->onServerSelected(std::move(node));
    });
    return picker;
}

// ---- refresh -------------------------------------------------------------------------

void DashboardScreen::refresh()
{
    runRefresh();
}

// Reloads the server list, then the configuration, then the membership, and ends with a latency
// test. The first two share one try block, so a failed list load skips the configuration; the
// membership has its own and is refreshed either way. Failures are logged and not shown. Without
// an account API just the latency test runs.
QCoro::Task<> DashboardScreen::runRefresh()
{
    QPointer<DashboardScreen> self(this);
    const QPointer<DashboardAccount> acct = account();
    if (acct && acct->hasApi()) {
        try {
            co_await acct->loadServers();
            if (acct)
                co_await acct->refreshConfig();
        } catch (...) {
            DashboardScreenLog::warn(QStringLiteral("[Dashboard] refresh failed:"), std::current_exception());
        }
        if (self && acct) {
            try {
                co_await acct->refreshMembership();
            } catch (...) {
                DashboardScreenLog::warn(QStringLiteral("Error refreshing membership status:"),
                                         std::current_exception());
            }
        }
        // Sent after failures too, since some of the steps may have changed what the views show.
        if (self && isMounted())
            emit viewChanged();
    }
    if (!self || !isMounted())
        co_return;
    // A fresh latency test over the (reloaded) list.
    co_await m_latencyTest->refresh();
}

// ---- expiry watch ----------------------------------------------------------------------

bool DashboardScreen::expiryTimerActive() const
{
    return m_expiryTimer->isActive();
}

// Runs from the timer, on account changes and when the app becomes active, so it must stand being
// called at any moment. It starts a disconnect when the expiry is past and the tunnel is started.
void DashboardScreen::checkExpiry()
{
    if (!isMounted())
        return;
    if (!ConnectFlow::isExpiryPast(m_flow->membershipExpiryText())) {
        // A membership that is valid again re-arms the notice, so a later expiry is announced
        // anew.
        m_expiryNoticeShown = false;
        return;
    }
    if (!tunnel())
        return;
    // The flag keeps overlapping checks from toggling twice; as toggle() works both ways, a second
    // call could bring the tunnel back up.
    if (tunnel()->tunnelStatus() == TunnelStatus::Started && !m_expiryDisconnectRunning) {
        m_expiryDisconnectRunning = true;
        expiryDisconnect();
    }
}

QCoro::Task<bool> DashboardScreen::waitUntilNotStarted(std::function<std::optional<QString>()> read)
{
    const QString started = tunnelStatusText(TunnelStatus::Started);
    // A reader without a status, as after the tunnel's destruction, also compares unequal and
    // counts as stopped.
    if (read() != started)
        co_return true;
    // The status was read once without delay; from here the wait lasts at most kExpiryStopPolls
    // times kExpiryStopPoll, after which false means still started.
    for (int i = 0; i < kExpiryStopPolls; ++i) {
        co_await Async::delay(kExpiryStopPoll);
        if (read() != started)
            co_return true;
    }
    co_return false;
}

// Stops the tunnel, waits for its status to leave Started and then tells the user. checkExpiry
// sets the running flag before the call, and this method clears it on the way out while the screen
// exists.
QCoro::Task<> DashboardScreen::expiryDisconnect()
{
    QPointer<DashboardScreen> self(this);
    const QPointer<DashboardTunnel> t = tunnel();
    const QString notice = AppLocalizations::instance()->membershipExpiredDisconnected();
    bool confirmed = false;
    try {
        if (t) {
            co_await t->toggle(nullptr, Json());
            std::function<std::optional<QString>()> reader = DashboardScreenLog::statusReader(t);
            confirmed = co_await waitUntilNotStarted(std::move(reader));
        }
    } catch (...) {
        DashboardScreenLog::warn(QStringLiteral("[Dashboard] expiry disconnect failed:"), std::current_exception());
        confirmed = false;
    }
    if (!self)
        co_return;
    // Cleared before the result is looked at, so an unconfirmed stop can be tried again by the
    // next check.
    m_expiryDisconnectRunning = false;
    if (!confirmed) {
        DashboardScreenLog::warn(QStringLiteral("[Dashboard] expiry disconnect not confirmed (tunnel still STARTED); will retry on the next check"));
        co_return;
    }
    // One notice per expiry: if the tunnel is started again while the membership is still expired,
    // it is stopped again without another message.
    if (!isMounted() || m_expiryNoticeShown || notice.isEmpty())
        co_return;
    // Set before the wait below, because a membership refresh may change the account and so run
    // checkExpiry in between.
    m_expiryNoticeShown = true;
    Haptics::instance()->error();
    KorrinMessenger::instance()->showWarning(notice, std::chrono::milliseconds(3000));
    const QPointer<DashboardAccount> acct = account();
    if (acct && acct->hasApi() && acct->isAuthenticated()) {
        try {
            co_await acct->refreshMembership();
        } catch (...) {
            DashboardScreenLog::warn(QStringLiteral("[Dashboard] membership refresh after expiry failed:"), std::current_exception());
        }
    }
}

#include "moc_dashboardscreen.cpp"
