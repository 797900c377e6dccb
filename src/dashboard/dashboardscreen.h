#pragma once

#include "connectflow.h"
#include "connectionvisuals.h"
#include "dashboardaccount.h"
#include "dashboardtunnel.h"
#include "latencytest.h"
#include "servicelog.h"
#include "serverpicker.h"
#include "serverpickersource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The state of the dashboard page: what the orb, the connection label, the
// route-mode control, the guest banner and the service-log card show, and
// the page's actions. The connect flow behind the orb (checks,
// configuration, start, the start check with one automatic retry, the stall
// watchdog) is a ConnectFlow; the screen forwards to it and turns its reports
// into messages, haptic feedback, navigation and the slow-connection dialog.
//
// It reaches the account through a DashboardAccount and the tunnel through a
// DashboardTunnel: the ones the application installed with setAppAccount()
// and setAppTunnel() unless a test hands others over. Navigation goes through
// the hooks the application installed with setAppNavigator() and
// setAppPageOpener().
class DashboardScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// Whether a tunnel is there to drive (the orb is shown).
    Q_PROPERTY(bool hasTunnel READ hasTunnel NOTIFY viewChanged)
    /// The tunnel's status ("STARTED", "STOPPED", ...), "STOPPED" without a tunnel.
    Q_PROPERTY(QString orbStatus READ orbStatus NOTIFY viewChanged)
    /// A transition or a requested start is under way.
    Q_PROPERTY(bool orbBusy READ orbBusy NOTIFY viewChanged)
    /// The orb takes presses.
    Q_PROPERTY(bool orbEnabled READ orbEnabled NOTIFY viewChanged)
    /// The orb's label: the action while busy, the state otherwise.
    Q_PROPERTY(QString orbLabel READ orbLabel NOTIFY viewChanged)
    /// What a press on the orb does ("Connect", "Disconnect", "Connecting…").
    Q_PROPERTY(QString orbActionText READ orbActionText NOTIFY viewChanged)
    /// The orb's pose: "disconnected", "connecting", "connected" or "disconnecting".
    Q_PROPERTY(QString visualState READ visualStateText NOTIFY viewChanged)
    /// The connection label's state line.
    Q_PROPERTY(QString labelStateText READ labelStateText NOTIFY viewChanged)
    /// The connection label's action line.
    Q_PROPERTY(QString labelActionText READ labelActionText NOTIFY viewChanged)
    /// What is wrong with the VPN service, in words, or empty: the connection
    /// to it was lost, or it cannot be reached at all.
    Q_PROPERTY(QString serviceNotice READ serviceNotice NOTIFY viewChanged)
    /// An attempt is open (from the press until its start check ends).
    Q_PROPERTY(bool connectInProgress READ connectInProgress NOTIFY viewChanged)
    /// A start was asked for and the tunnel has not taken it yet.
    Q_PROPERTY(bool connectRequested READ connectRequested NOTIFY viewChanged)
    /// The account state is there.
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY accountChanged)
    /// The user is a guest (the banner offers to register).
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY accountChanged)
    /// The usage line shows: the backend asks for the usage warning.
    Q_PROPERTY(bool showUsageLine READ showUsageLine NOTIFY accountChanged)
    /// Whole gigabytes used this month and the monthly cap, for the line.
    Q_PROPERTY(qint64 usedGigabytes READ usedGigabytes NOTIFY accountChanged)
    Q_PROPERTY(qint64 capGigabytes READ capGigabytes NOTIFY accountChanged)
    /// The monthly cap is passed (the line takes the error colour).
    Q_PROPERTY(bool usageOverQuota READ usageOverQuota NOTIFY accountChanged)
    /// The settings are there.
    Q_PROPERTY(bool hasSettings READ hasSettings NOTIFY settingsChanged)
    /// The service-log card is shown.
    Q_PROPERTY(bool showServiceLogs READ showServiceLogs NOTIFY settingsChanged)
    /// The route mode is global (else rule-based).
    Q_PROPERTY(bool isRouteModeGlobal READ isRouteModeGlobal NOTIFY settingsChanged)
    /// A route-mode switch is being applied.
    Q_PROPERTY(bool routeModeBusy READ routeModeBusy NOTIFY viewChanged)
    /// The expanded section ("logs"), or empty.
    Q_PROPERTY(QString expandedSection READ expandedSection NOTIFY viewChanged)
    /// The tunnel's service log, or null.
    Q_PROPERTY(ServiceLog *logModel READ logModel NOTIFY viewChanged)
    /// The server card is shown (the server list's source is there).
    Q_PROPERTY(bool hasServerCard READ hasServerCard NOTIFY serverCardChanged)
    /// The automatic choice is on.
    Q_PROPERTY(bool serverIsAuto READ serverIsAuto NOTIFY serverCardChanged)
    /// The chosen zone's name ("Smart Selection" for the automatic choice).
    Q_PROPERTY(QString serverZoneName READ serverZoneName NOTIFY serverCardChanged)
    /// The chosen zone's flag, empty for the automatic choice.
    Q_PROPERTY(QString serverZoneFlag READ serverZoneFlag NOTIFY serverCardChanged)
    /// The latency test of the server list (the server card's badge).
    Q_PROPERTY(ServerLatencyTest *latencyTest READ latencyTest CONSTANT)
    /// The page can show dialogs (it is in a window).
    Q_PROPERTY(bool viewAttached READ viewAttached WRITE setViewAttached NOTIFY viewAttachedChanged)

public:
    explicit DashboardScreen(QObject *parent = nullptr);
    ~DashboardScreen() override;

    // The application's sources, used by every screen made afterwards.
    static void setAppAccount(DashboardAccount *account);
    static void setAppTunnel(DashboardTunnel *tunnel);
    static void setAppServerSource(ServerPickerSource *source);
    static DashboardAccount *appAccount();
    // The installed tunnel, else one over KorrinProvider::appInstance().
    static DashboardTunnel *appTunnel();
    // How the application replaces the location ("go to a path") and puts a
    // page on top of it; every screen made afterwards uses them.
    using Navigator = std::function<void(const QString &)>;
    static void setAppNavigator(Navigator go);
    static void setAppPageOpener(Navigator push);

    // Replace the sources of this screen (tests).
    void setAccount(DashboardAccount *account);
    void setTunnel(DashboardTunnel *tunnel);
    void setServerSource(ServerPickerSource *source);
    ServerPickerSource *serverSource() const { return m_serverSource; }
    // How the pickers this screen makes run their latency test (tests).
    void setPickerProber(ServerPicker::Prober prober) { m_pickerProber = std::move(prober); }
    DashboardAccount *account() const { return m_flow->account(); }
    DashboardTunnel *tunnel() const { return m_flow->tunnel(); }
    // Where "go to a path" leads; the application's navigator by default.
    void setNavigator(Navigator go) { m_navigate = std::move(go); }
    // How a configuration is prepared for a start (see ConnectFlow).
    using Preparation = ConnectFlow::Preparation;
    void setPreparation(Preparation prepare) { m_flow->setPreparation(std::move(prepare)); }
    ConnectFlow *flow() const { return m_flow; }

    // ---- lifecycle ------------------------------------------------------------
    // After the page's first frame: the start-up mark, then the watchdog
    // starts following the tunnel.
    Q_INVOKABLE void afterFirstFrame();
    void onAppLifecycleChanged(Qt::ApplicationState state);
    // Stops every timer and listener; nothing is touched afterwards.
    Q_INVOKABLE void dispose();
    bool isMounted() const { return m_flow->isMounted(); }

    // ---- connect flow ---------------------------------------------------------
    // The orb's press: `context` is the orb item; messages and navigation
    // happen only while it exists.
    Q_INVOKABLE void connectOrb(QObject *context);
    QCoro::Task<> runConnect(QObject *context) { return m_flow->runConnect(context); }

    // ---- stall watchdog -------------------------------------------------------
    bool isConnectPending() const { return m_flow->isConnectPending(); }
    // The slow-connection dialog reports itself (built: `dialog` is its
    // item) and its closing.
    Q_INVOKABLE void stallDialogBuilt(QObject *dialog) { m_flow->stallDialogBuilt(dialog); }
    Q_INVOKABLE void stallDialogClosed() { m_flow->stallDialogClosed(); }
    static bool stallDialogOpen() { return ConnectFlow::stallDialogOpen(); }
    static QObject *stallDialogContext() { return ConnectFlow::stallDialogContext(); }
    bool stallDialogShown() const { return m_flow->stallDialogShown(); }

    // ---- view -----------------------------------------------------------------
    Q_INVOKABLE void toggleLogsSection();
    // Switches the route mode: the setting, then the running tunnel.
    Q_INVOKABLE void setRouteMode(bool global);
    QCoro::Task<> runSetRouteMode(bool global);
    // Puts the service log's export text on the clipboard.
    Q_INVOKABLE void copyServiceLogs();
    // Puts the page at `path` on top of the dashboard.
    Q_INVOKABLE void openPage(const QString &path);
    // The refresh button and pull-to-refresh: the server list, the
    // configuration and the membership again.
    Q_INVOKABLE void refresh();
    QCoro::Task<> runRefresh();

    // ---- configuration reload -------------------------------------------------
    // Fetches (forceRefresh) or reads the configuration, prepares it for the
    // node (the stored zone with keepNode) and, with restartIfRunning,
    // restarts a running tunnel with it.
    QCoro::Task<> reloadConfig(std::optional<QString> node = std::nullopt, bool forceRefresh = false,
                               bool keepNode = false, bool restartIfRunning = true);
    QCoro::Task<> onServerSelected(std::optional<QString> node) { return reloadConfig(std::move(node)); }

    // ---- server card and picker -----------------------------------------------
    // The card's press: reloads the list (in the background when there is
    // one) and then asks the page to show the picker where `card` is.
    Q_INVOKABLE void openServerPicker(QObject *card);
    QCoro::Task<> runOpenServerPicker(QObject *card);
    // A picker over this screen's source whose picks reload through this
    // screen. The screen owns it; the sheet calls close() and deleteLater().
    Q_INVOKABLE ServerPicker *createServerPicker();
    ServerLatencyTest *latencyTest() const { return m_latencyTest; }
    bool hasServerCard() const { return m_serverSource && m_serverSource->available(); }
    bool serverIsAuto() const { return !hasServerCard() || m_serverSource->isAutoZone(); }
    QString serverZoneName() const;
    QString serverZoneFlag() const;

    // ---- expiry watch -----------------------------------------------------------
    static constexpr std::chrono::milliseconds kExpiryCheckInterval{60000};
    static constexpr std::chrono::milliseconds kExpiryStopPoll{100};
    static constexpr int kExpiryStopPolls = 20;
    static constexpr std::chrono::milliseconds kRestartStopPoll{200};
    static constexpr int kRestartStopPolls = 20;
    // Stops a running tunnel once the membership has expired (one stop at a
    // time; the notice once per expiry episode).
    void checkExpiry();
    QCoro::Task<> expiryDisconnect();
    // True once `read` no longer answers "STARTED", within 2 s.
    static QCoro::Task<bool> waitUntilNotStarted(std::function<std::optional<QString>()> read);
    bool expiryDisconnectRunning() const { return m_expiryDisconnectRunning; }
    bool expiryNoticeShown() const { return m_expiryNoticeShown; }
    bool expiryTimerActive() const;

    bool hasTunnel() const { return tunnel(); }
    QString orbStatus() const;
    bool orbBusy() const;
    bool orbEnabled() const;
    QString orbLabel() const;
    QString orbActionText() const;
    LumvarenConnectionVisualState visualState() const;
    QString visualStateText() const { return visualStateName(visualState()); }
    QString labelStateText() const;
    QString labelActionText() const;
    QString serviceNotice() const;
    bool connectInProgress() const { return m_flow->connectInProgress(); }
    bool connectRequested() const { return m_flow->connectRequested(); }
    bool hasAccount() const { return account() && account()->hasApi(); }
    bool isGuest() const { return hasAccount() && account()->isGuest(); }
    bool showUsageLine() const { return hasAccount() && account()->usage().showWarning; }
    qint64 usedGigabytes() const { return hasAccount() ? account()->usage().usedGigabytes : 0; }
    qint64 capGigabytes() const { return hasAccount() ? account()->usage().capGigabytes : 0; }
    bool usageOverQuota() const { return showUsageLine() && account()->usage().overQuota; }
    bool hasSettings() const { return account() && account()->hasSettings(); }
    bool showServiceLogs() const { return hasSettings() && account()->showServiceLogs(); }
    bool isRouteModeGlobal() const { return hasSettings() && account()->isRouteModeGlobal(); }
    bool routeModeBusy() const { return m_routeModeBusy; }
    QString expandedSection() const { return m_expandedSection.value_or(QString()); }
    ServiceLog *logModel() const;
    bool viewAttached() const { return m_viewAttached; }
    void setViewAttached(bool attached);

    std::optional<QString> lastConfig() const { return m_flow->lastConfig(); }
    std::optional<QString> pendingConfig() const { return m_flow->pendingConfig(); }
    std::optional<QString> pendingRetryConfig() const { return m_flow->pendingRetryConfig(); }
    bool verifyPending() const { return m_flow->verifyPending(); }
    bool retryVerifyPending() const { return m_flow->retryVerifyPending(); }
    bool stallTimerPending() const { return m_flow->stallTimerPending(); }

signals:
    void viewChanged();
    void accountChanged();
    void settingsChanged();
    void viewAttachedChanged();
    void serverCardChanged();
    // The page shows the server picker sheet where `card` is.
    void serverPickerRequested(QObject *card);
    // The page shows the slow-connection dialog / closes it.
    void showStallDialogRequested();
    void closeStallDialogRequested();

private:
    void go(const QString &path);
    void showMessage(ConnectFlow::MessageKind kind, const QString &message, QObject *context);
    void giveCue(ConnectFlow::Cue cue);
    void followService();

    void showError(const QString &message, QObject *context = nullptr);

    ConnectFlow *m_flow = nullptr;
    QPointer<ServerPickerSource> m_serverSource;
    ServerPicker::Prober m_pickerProber;
    ServerLatencyTest *m_latencyTest = nullptr;
    Timer *m_expiryTimer = nullptr;
    bool m_expiryDisconnectRunning = false;
    bool m_expiryNoticeShown = false;
    QMetaObject::Connection m_serverConnection;
    QMetaObject::Connection m_expiryConnection;
    Navigator m_navigate;
    std::optional<QString> m_expandedSection;
    bool m_routeModeBusy = false;
    bool m_viewAttached = false;
    bool m_serviceWasLost = false;
    QMetaObject::Connection m_accountConnection;
    QMetaObject::Connection m_settingsConnection;
    QMetaObject::Connection m_lifecycleConnection;
};
