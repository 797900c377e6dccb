#pragma once

#include "dashboardaccount.h"
#include "dashboardtunnel.h"

#include "json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class Timer;

// The connect flow behind the connection orb: the checks before a start
// (network, account, membership), the configuration and its preparation, the
// start, the start check 5 s later with one automatic retry, and the stall
// watchdog that asks for the slow-connection dialog when a start takes long.
//
// It reaches the account through a DashboardAccount and the tunnel through a
// DashboardTunnel, and touches no view: what the page shows it reports by
// signals (messages, navigation, haptic cues, the dialog). Messages and
// navigation of an attempt happen only while the attempt's context (the orb
// item) exists.
class ConnectFlow : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kVerifyDelay{5000};
    // How long a start may stay "STARTING" before the check gives up on it.
    static constexpr std::chrono::milliseconds kVerifyLimit{60000};
    static constexpr std::chrono::milliseconds kStallDelay{5000};
    static constexpr std::chrono::milliseconds kStallRetry{1000};

    enum class MessageKind { error, warning };
    enum class Cue { error, warning };

    explicit ConnectFlow(QObject *parent = nullptr);
    ~ConnectFlow() override;

    void setAccount(DashboardAccount *account);
    void setTunnel(DashboardTunnel *tunnel);
    DashboardAccount *account() const { return m_account; }
    DashboardTunnel *tunnel() const { return m_tunnel; }
    // How a configuration is prepared for a start; ConfigHelper::prepareConfig
    // by default.
    using Preparation = std::function<QCoro::Task<Json>(Json, bool, std::optional<QString>)>;
    void setPreparation(Preparation prepare) { m_prepare = std::move(prepare); }
    // The carried configuration text decoded and prepared for a start.
    QCoro::Task<Json> prepareCarried(QString carried, bool global, std::optional<QString> zone);
    // A start made outside the orb (a reload's restart with `carried`) gets
    // the same check 5 s later as a start from the orb.
    void checkRestart(QObject *context, const QString &carried, bool global, std::optional<QString> zone);

    // ---- lifecycle ------------------------------------------------------------
    // From now on the watchdog follows the tunnel (the page drew its first frame).
    void startWatching();
    void setAppState(Qt::ApplicationState state) { m_lifecycle = state; }
    // Whether a view is there to show the slow-connection dialog.
    void setViewAttached(bool attached) { m_viewAttached = attached; }
    // Stops every timer and listener; nothing is touched afterwards.
    void dispose();
    bool isMounted() const { return m_mounted; }

    // ---- connect flow ---------------------------------------------------------
    // The orb's press: `context` is the orb item.
    QCoro::Task<> runConnect(QObject *context);
    QCoro::Task<bool> hasNetwork();
    QCoro::Task<bool> ensureMembershipFresh(std::function<std::optional<QString>()> readExpiry,
                                            std::function<QCoro::Task<>()> refresh);
    QCoro::Task<> verifyStart();
    QCoro::Task<> verifyRetry();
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
    // item) and its closing. The dialog is one per process.
    void stallDialogBuilt(QObject *dialog);
    void stallDialogClosed();
    static bool stallDialogOpen();
    static QObject *stallDialogContext();
    bool stallDialogShown() const { return m_stallDialogShown; }

    // ---- state ----------------------------------------------------------------
    bool connectInProgress() const { return m_connectInProgress; }
    bool connectRequested() const { return m_connectRequested; }
    std::optional<QString> lastConfig() const { return m_lastConfig; }
    std::optional<QString> pendingConfig() const { return m_pendingConfig; }
    std::optional<QString> pendingRetryConfig() const { return m_pendingRetryConfig; }
    bool verifyPending() const;
    bool retryVerifyPending() const;
    bool stallTimerPending() const;

signals:
    // What the orb shows may have changed (the tunnel or the attempt moved).
    void changed();
    // A message for the user, shown where `context` is.
    void messageRequested(ConnectFlow::MessageKind kind, const QString &text, QObject *context);
    void navigationRequested(const QString &path);
    void cueRequested(ConnectFlow::Cue cue);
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
    void showError(QObject *context, const QString &message);
    void showWarning(QObject *context, const QString &message);
    void setAttemptFlags(bool inProgress, bool requested);
    bool startAccepted() const;
    StartInputs startInputs() const;

    QPointer<DashboardAccount> m_account;
    QPointer<DashboardTunnel> m_tunnel;
    Preparation m_prepare;
    QPointer<QObject> m_attemptContext; // the orb item of the current attempt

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
    bool m_ownsStallDialog = false; // the open slow-connection dialog is this flow's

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
};
