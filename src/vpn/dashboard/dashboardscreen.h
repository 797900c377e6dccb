#pragma once

#include "connectionvisuals.h"
#include "dashboardsources.h"
#include "servicelog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ServiceLog;
class Timer;

// The state of the dashboard page: the connect flow behind the connection
// orb (checks, configuration, start, the start check with one automatic
// retry), the stall watchdog that explains a slow connection, and what the
// orb, the connection label, the route-mode control, the guest banner and
// the service-log card show. The page binds to it and calls back into it.
//
// It reaches the account through a DashboardAccount and the tunnel through a
// DashboardTunnel: the ones the application installed with setAppAccount()
// and setAppTunnel() unless a test hands others over.
class DashboardScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Orb inputs.
    Q_PROPERTY(bool hasTunnel READ hasTunnel NOTIFY viewChanged)
    Q_PROPERTY(QString orbStatus READ orbStatus NOTIFY viewChanged)
    Q_PROPERTY(bool orbBusy READ orbBusy NOTIFY viewChanged)
    Q_PROPERTY(bool orbEnabled READ orbEnabled NOTIFY viewChanged)
    Q_PROPERTY(QString orbLabel READ orbLabel NOTIFY viewChanged)
    Q_PROPERTY(QString orbActionText READ orbActionText NOTIFY viewChanged)
    Q_PROPERTY(QString visualState READ visualStateText NOTIFY viewChanged)
    // Connection label.
    Q_PROPERTY(QString labelStateText READ labelStateText NOTIFY viewChanged)
    Q_PROPERTY(QString labelActionText READ labelActionText NOTIFY viewChanged)
    // The attempt.
    Q_PROPERTY(bool connectInProgress READ connectInProgress NOTIFY viewChanged)
    Q_PROPERTY(bool connectRequested READ connectRequested NOTIFY viewChanged)
    // Page.
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY accountChanged)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY accountChanged)
    Q_PROPERTY(bool hasSettings READ hasSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool showServiceLogs READ showServiceLogs NOTIFY settingsChanged)
    Q_PROPERTY(bool isRouteModeGlobal READ isRouteModeGlobal NOTIFY settingsChanged)
    Q_PROPERTY(bool routeModeBusy READ routeModeBusy NOTIFY viewChanged)
    Q_PROPERTY(QString expandedSection READ expandedSection NOTIFY viewChanged)
    Q_PROPERTY(ServiceLog *logModel READ logModel NOTIFY viewChanged)
    // The page can show dialogs (it is in a window).
    Q_PROPERTY(bool viewAttached READ viewAttached WRITE setViewAttached NOTIFY viewAttachedChanged)

public:
    static constexpr std::chrono::milliseconds kVerifyDelay{5000};
    // How long a start may stay "STARTING" before the check gives up on it.
    static constexpr std::chrono::milliseconds kVerifyLimit{60000};
    static constexpr std::chrono::milliseconds kStallDelay{5000};
    static constexpr std::chrono::milliseconds kStallRetry{1000};

    explicit DashboardScreen(QObject *parent = nullptr);
    ~DashboardScreen() override;

    // The application's sources, used by every screen made afterwards.
    static void setAppAccount(DashboardAccount *account);
    static void setAppTunnel(DashboardTunnel *tunnel);
    static DashboardAccount *appAccount();
    // The installed tunnel, else one over KorrinProvider::appInstance().
    static DashboardTunnel *appTunnel();

    // Replace the sources of this screen (tests).
    void setAccount(DashboardAccount *account);
    void setTunnel(DashboardTunnel *tunnel);
    DashboardAccount *account() const { return m_account; }
    DashboardTunnel *tunnel() const { return m_tunnel; }
    // Where "go to a path" leads; the router by default.
    void setNavigator(std::function<void(const QString &)> go) { m_navigate = std::move(go); }
    // How a configuration is prepared for a start; ConfigHelper::prepareConfig
    // by default.
    using Preparation = std::function<QCoro::Task<QString>(QString, bool, std::optional<QString>)>;
    void setPreparation(Preparation prepare) { m_prepare = std::move(prepare); }

    // ---- lifecycle ------------------------------------------------------------
    // After the page's first frame: the start-up mark, then the watchdog
    // starts following the tunnel.
    Q_INVOKABLE void afterFirstFrame();
    void onAppLifecycleChanged(Qt::ApplicationState state);
    // Stops every timer and listener; nothing is touched afterwards.
    Q_INVOKABLE void dispose();
    bool isMounted() const { return m_mounted; }

    // ---- connect flow ---------------------------------------------------------
    // The orb's press: `context` is the orb item; messages and navigation
    // happen only while it exists.
    Q_INVOKABLE void connectOrb(QObject *context);
    QCoro::Task<> runConnect(QObject *context);
    QCoro::Task<bool> hasNetwork();
    QCoro::Task<bool> ensureMembershipFresh(std::function<std::optional<QString>()> readExpiry,
                                            std::function<QCoro::Task<>()> refresh);
    QCoro::Task<> verifyStart();
    QCoro::Task<> verifyRetry();
    static QString disableCacheFile(const QString &encoded);
    std::optional<QString> membershipExpiryText() const;
    static bool isExpiryPast(const std::optional<QString> &text);

    // ---- stall watchdog -------------------------------------------------------
    void onStatusChanged();
    bool isConnectPending() const;
    void onStallTimer();
    void rearmStallTimer();
    void showConnectStallDialog();
    void closeStallDialog();
    // The slow-connection dialog reports itself (built: `dialog` is its
    // item) and its closing.
    Q_INVOKABLE void stallDialogBuilt(QObject *dialog);
    Q_INVOKABLE void stallDialogClosed();
    static bool stallDialogOpen();
    static QObject *stallDialogContext();
    bool stallDialogShown() const { return m_stallDialogShown; }

    // ---- view -----------------------------------------------------------------
    Q_INVOKABLE void toggleLogsSection();
    // Switches the route mode: the setting, then the running tunnel.
    Q_INVOKABLE void setRouteMode(bool global);
    QCoro::Task<> runSetRouteMode(bool global);
    // Puts the service log's export text on the clipboard.
    Q_INVOKABLE void copyServiceLogs();
    // Placeholder for the page's refresh; the reloads come later.
    Q_INVOKABLE void refresh() {}

    bool hasTunnel() const { return m_tunnel; }
    QString orbStatus() const;
    bool orbBusy() const;
    bool orbEnabled() const;
    QString orbLabel() const;
    QString orbActionText() const;
    LumvarenConnectionVisualState visualState() const;
    QString visualStateText() const { return visualStateName(visualState()); }
    QString labelStateText() const;
    QString labelActionText() const;
    bool connectInProgress() const { return m_connectInProgress; }
    bool connectRequested() const { return m_connectRequested; }
    bool hasAccount() const { return m_account && m_account->hasApi(); }
    bool isGuest() const { return hasAccount() && m_account->isGuest(); }
    bool hasSettings() const { return m_account && m_account->hasSettings(); }
    bool showServiceLogs() const { return hasSettings() && m_account->showServiceLogs(); }
    bool isRouteModeGlobal() const { return hasSettings() && m_account->isRouteModeGlobal(); }
    bool routeModeBusy() const { return m_routeModeBusy; }
    QString expandedSection() const { return m_expandedSection.value_or(QString()); }
    ServiceLog *logModel() const;
    bool viewAttached() const { return m_viewAttached; }
    void setViewAttached(bool attached);

    std::optional<QString> lastConfig() const { return m_lastConfig; }
    std::optional<QString> pendingConfig() const { return m_pendingConfig; }
    std::optional<QString> pendingRetryConfig() const { return m_pendingRetryConfig; }
    bool verifyPending() const;
    bool retryVerifyPending() const;
    bool stallTimerPending() const;

signals:
    void viewChanged();
    void accountChanged();
    void settingsChanged();
    void viewAttachedChanged();
    // The page shows the slow-connection dialog / closes it.
    void showStallDialogRequested();
    void closeStallDialogRequested();

private:
    struct StartInputs
    {
        bool global = false;
        std::optional<QString> zone;
    };

    void rebuild();
    void abandonAttempt();
    std::function<std::optional<QString>()> expiryReader();
    static std::function<QCoro::Task<>()> membershipRefresher(QPointer<DashboardAccount> account);
    static void logFailure(const char *what, std::exception_ptr error);
    void go(const QString &path);
    void showError(QObject *context, const QString &message);
    void showWarning(QObject *context, const QString &message);
    void setAttemptFlags(bool inProgress, bool requested);
    void armVerify(Timer *timer, bool retry);
    bool startAccepted() const;
    StartInputs startInputs() const;

    QPointer<DashboardAccount> m_account;
    QPointer<DashboardTunnel> m_tunnel;
    std::function<void(const QString &)> m_navigate;
    Preparation m_prepare;
    QPointer<QObject> m_attemptContext; // the orb item of the current attempt

    std::optional<QString> m_expandedSection;
    std::optional<QString> m_lastConfig;
    bool m_connectInProgress = false;
    bool m_connectRequested = false;
    Timer *m_verifyTimer = nullptr;
    Timer *m_retryVerifyTimer = nullptr;
    std::optional<QString> m_pendingRetryConfig;
    std::optional<QString> m_pendingConfig;
    Timer *m_stallTimer = nullptr;
    bool m_stallDialogShown = false;
    bool m_lastPendingState = false;
    bool m_routeModeBusy = false;
    bool m_ownsStallDialog = false; // the open slow-connection dialog is this screen's

    bool m_mounted = true;
    bool m_listening = false;
    bool m_viewAttached = false;
    bool m_builtStarted = false; // the status was "STARTED" at the last build of the orb
    Qt::ApplicationState m_lifecycle = Qt::ApplicationActive;
    StartInputs m_startInputs;   // route mode and zone of the last start
    std::chrono::milliseconds m_verifyBegan{0};
    std::chrono::milliseconds m_retryBegan{0};
    QMetaObject::Connection m_tunnelConnection;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_accountConnection;
    QMetaObject::Connection m_settingsConnection;
    QMetaObject::Connection m_lifecycleConnection;
};
