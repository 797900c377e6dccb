#include "dashboardscreen.h"

#include "applocalizations.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "korrintunnel.h"
#include "startuptrace.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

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
    QObject::connect(m_flow, &ConnectFlow::changed, this, &DashboardScreen::viewChanged);
    QObject::connect(m_flow, &ConnectFlow::changed, this, &DashboardScreen::followService);
    QObject::connect(m_flow, &ConnectFlow::messageRequested, this, &DashboardScreen::showMessage);
    QObject::connect(m_flow, &ConnectFlow::navigationRequested, this, &DashboardScreen::go);
    QObject::connect(m_flow, &ConnectFlow::cueRequested, this, &DashboardScreen::giveCue);
    QObject::connect(m_flow, &ConnectFlow::showStallDialogRequested, this, &DashboardScreen::showStallDialogRequested);
    QObject::connect(m_flow, &ConnectFlow::closeStallDialogRequested, this,
                     &DashboardScreen::closeStallDialogRequested);
    m_navigate = [](const QString &path) {
        if (appNavigatorSlot())
            appNavigatorSlot()(path);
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
}

void DashboardScreen::onAppLifecycleChanged(Qt::ApplicationState state)
{
    m_flow->setAppState(state);
}

void DashboardScreen::dispose()
{
    if (!isMounted())
        return;
    QObject::disconnect(m_accountConnection);
    QObject::disconnect(m_settingsConnection);
    QObject::disconnect(m_lifecycleConnection);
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
    m_serviceWasLost = lost;
}

QString DashboardScreen::serviceNotice() const
{
    if (!tunnel())
        return QString();
    AppLocalizations *texts = AppLocalizations::instance();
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
    if (!orbEnabled())
        return;
    m_flow->runConnect(context);
}

// ---- view --------------------------------------------------------------------

QString DashboardScreen::orbStatus() const
{
    return tunnel() ? tunnel()->status() : tunnelStatusText(TunnelStatus::Stopped);
}

bool DashboardScreen::orbBusy() const
{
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
    if (!account() || !account()->hasSettings() || account()->isRouteModeGlobal() == global || m_routeModeBusy)
        co_return;
    const bool running = tunnel() && tunnel()->tunnelStatus() == TunnelStatus::Started;
    m_routeModeBusy = true;
    emit viewChanged();
    account()->setRouteModeGlobal(global);
    if (running && tunnel())
        co_await tunnel()->applyRouteMode(global);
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
