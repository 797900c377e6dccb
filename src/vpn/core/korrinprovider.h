#pragma once

#include "json.h"
#include "servicelog.h"
#include "tunnelstatus.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class KorrinChannel;
class QJSEngine;
class QQmlEngine;
class Timer;

// The tunnel state of the whole client: the last status text the core
// reported and whether a start or stop is under way; starting and stopping
// the tunnel, switching the route mode of a running tunnel, the rule-set
// refresh ten minutes into each connection, and the service log.
//
// `changed` is the change notification for everything but the log lines
// (the service log model has its own). After dispose() nothing changes and
// nothing is notified any more.
class KorrinProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The last tunnel status text ("STOPPED" until the core says otherwise).
    Q_PROPERTY(QString status READ status NOTIFY changed)
    /// A start or stop is under way.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    /// Not busy, and neither starting nor stopping.
    Q_PROPERTY(bool canToggle READ canToggle NOTIFY changed)
    /// Green when started, orange while starting or stopping, red otherwise.
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    /// Always false: the tunnel is the core's, never simulated.
    Q_PROPERTY(bool isSimulated READ isSimulated CONSTANT)
    /// What pressing the connect control would do, or the transition under way.
    Q_PROPERTY(QString actionText READ actionText NOTIFY textsChanged)
    /// The tunnel's state in words.
    Q_PROPERTY(QString stateText READ stateText NOTIFY textsChanged)
    /// The core answers on its socket (false while nothing listens there).
    Q_PROPERTY(bool serviceReachable READ serviceReachable NOTIFY changed)
    /// The connection to the core broke and it has not come back yet.
    Q_PROPERTY(bool serviceLost READ serviceLost NOTIFY changed)
    /// The service log's lines, as a list model.
    Q_PROPERTY(ServiceLog *logModel READ logModel CONSTANT)

public:
    static constexpr std::chrono::milliseconds kPermissionGrantWait{800};
    static constexpr std::chrono::milliseconds kRuleSetRefreshDelay{600000};
    // How long an accepted start or stop may go without a status event
    // before the state is read from the core again.
    static constexpr std::chrono::milliseconds kTransitionWatchdog{30000};
    // Shown in every language.
    static constexpr const char *kConfigurationMissing = "Service configuration not available";

    // Subscribes to the channel's status stream, reads the current status and
    // asks the core for its log file.
    explicit KorrinProvider(KorrinChannel *channel, QObject *parent = nullptr);
    ~KorrinProvider() override;

    // The application's provider: the one set with setAppInstance(), else one
    // made at first use over the process-wide channel. QML's KorrinProvider
    // singleton is this object.
    static KorrinProvider *appInstance();
    static void setAppInstance(KorrinProvider *provider);
    static KorrinProvider *create(QQmlEngine *, QJSEngine *);

    QString status() const { return m_statusText; }
    // The last tunnel status; Unknown for a text the core does not define.
    TunnelStatus tunnelStatus() const { return m_status; }
    bool isBusy() const { return m_busy; }
    bool canToggle() const;
    QColor statusColor() const;
    bool isSimulated() const { return false; }
    QString actionText() const;
    QString stateText() const;
    ServiceLog *logModel() const { return m_log; }
    bool serviceReachable() const;
    bool serviceLost() const { return m_serviceLost; }
    // When the current connection came up (monotonic clock), while started.
    std::optional<std::chrono::milliseconds> connectedAt() const { return m_connectedAt; }
    bool ruleSetRefreshed() const { return m_ruleSetRefreshed; }
    bool isDisposed() const { return m_disposed; }

    // Starts the tunnel when it is down (asking for the core's permission
    // first) with `document`, the configuration (null when there is none);
    // stops it when it is up. Messages are raised with errorRaised, and only
    // while `context` (the calling item) still exists.
    QCoro::Task<> toggle(QObject *context, Json document);
    // The same with the carried configuration (base64 of the JSON), handed to
    // the channel as it is; an empty text is no configuration.
    QCoro::Task<> toggle(QObject *context = nullptr, QString configText = QString());
    // Switches a running tunnel between global (true) and smart routing.
    // False, without asking the core, unless the tunnel is started.
    QCoro::Task<bool> applyRouteMode(bool global);
    // Reads the status from the core and applies it, unless something
    // changed the state meanwhile.
    QCoro::Task<> syncStatus();

    // The service log.
    Q_INVOKABLE QStringList logs() const;
    Q_INVOKABLE void clearLogs();
    Q_INVOKABLE QString exportServiceLogs() const;

    // QML forms that do not wait.
    Q_INVOKABLE void toggleTunnel(QObject *context = nullptr, const QString &configText = QString());

    // What runs ten minutes into a connection (the rule-set refresh).
    void setRuleSetRefresh(std::function<void()> refresh) { m_ruleSetRefresh = std::move(refresh); }

    // The application came back to the foreground (or another lifecycle state).
    void onAppLifecycleChanged(Qt::ApplicationState state);

    void dispose();

signals:
    void changed();
    void textsChanged();
    // A message for the user about a start or stop, for the calling item
    // `context` (still alive when this is emitted).
    void errorRaised(const QString &message, QObject *context);

private:
    // The configuration of a start: the carried text or the document.
    using StartConfig = std::variant<QString, Json>;

    QCoro::Task<> toggleWith(QObject *context, StartConfig config);
    void onStatus(const QString &status);
    void onCoreLost();
    void onCoreReturned();
    QString unreachableOr(const QString &text) const;
    void notify();
    void endPeriod();
    void armRuleSetRefreshTimer();
    void cancelRuleSetRefreshTimer();
    void onRuleSetRefreshTimer();
    void checkRuleSetRefreshDue();
    void startRuleSetRefresh();
    void armWatchdog();
    void onWatchdog();
    QCoro::Task<> initLogFile();
    void useLogPath(const std::optional<QString> &path);
    QCoro::Task<> resumeAndCheck();
    void showError(const QPointer<QObject> &context, const QString &message);

    QPointer<KorrinChannel> m_channel;
    TunnelStatus m_status = TunnelStatus::Stopped;
    QString m_statusText; // as the core said it
    bool m_busy = false;
    ServiceLog *m_log = nullptr;
    Timer *m_ruleSetRefreshTimer = nullptr;
    Timer *m_watchdog = nullptr;
    std::optional<std::chrono::milliseconds> m_connectedAt;
    bool m_ruleSetRefreshed = false;
    bool m_disposed = false;
    bool m_serviceLost = false;
    std::function<void()> m_ruleSetRefresh;
    QMetaObject::Connection m_statusConnection;
    QList<QMetaObject::Connection> m_coreConnections;
    QMetaObject::Connection m_lifecycleConnection;
};
