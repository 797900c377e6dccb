#pragma once

#include "connectivitywatcher.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class KorrinProvider;

// Gives the backend requests fresh connections after the device's networks
// change, the tunnel comes up, goes down or fails, or the app comes back from
// the background: it retires the pooled HTTP client, so the next request
// opens new connections while requests in flight finish on the old ones.
//
// Resets are at least a second apart (monotonic clock); a trigger inside that
// second is dropped, not postponed. The first connectivity report after
// binding, a change of the VPN interfaces alone, and the first change from
// STOPPED straight to STARTED after binding reset nothing. Nothing is logged
// or shown.
class NetworkChangeWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMinResetInterval{1000};

    using StatusGetter = std::function<QString()>;
    // Gives the connectivity monitor to follow while bound (not owned), or
    // none.
    using SourceGetter = std::function<ConnectivityMonitor *()>;
    using ResetAction = std::function<void()>;

    explicit NetworkChangeWatcher(QObject *parent = nullptr);
    ~NetworkChangeWatcher() override;

    // The process-wide watcher, created on first use and never destroyed.
    static NetworkChangeWatcher *instance();

    // Binds to the tunnel provider, reading its status.
    void attach(KorrinProvider *provider);
    // Starts watching `provider`: its `changed()` notification, read through
    // `statusGetter`; the connectivity source; the app's lifecycle. Binding
    // again first undoes the previous binding.
    void bind(QObject *provider, StatusGetter statusGetter);
    void detach();
    bool isBound() const { return static_cast<bool>(m_statusGetter); }

public slots:
    // The three triggers.
    void onConnectivityChanged(const QList<ConnectivityKind> &kinds);
    void onTunnelChanged();
    void onAppLifecycleChanged(Qt::ApplicationState state);

public:

    // The one effect: "network-changed", "tunnel-<STATUS>" or "app-resumed".
    void resetConnections(const QString &reason);

    // By default the process-wide connectivity monitor, and the pooled
    // client's reset.
    void setConnectivitySource(SourceGetter getter) { m_sourceGetter = std::move(getter); }
    void setResetAction(ResetAction action) { m_resetAction = std::move(action); }

    int resetCount() const { return m_resetCount; }
    QString lastResetReason() const { return m_lastReason; }
    bool isObservingLifecycle() const { return static_cast<bool>(m_lifecycle); }

private:
    // Asks the monitor for the kinds in use and reports them; a failed
    // question is no report.
    QCoro::Task<> readConnectivity();

    QPointer<QObject> m_provider;
    QPointer<ConnectivityMonitor> m_monitor;
    quint64 m_binding = 0; // counts bindings: answers for an old one are dropped
    StatusGetter m_statusGetter;
    SourceGetter m_sourceGetter;
    ResetAction m_resetAction;
    QString m_lastStatus;
    bool m_sawStatusChange = false;
    std::optional<QList<ConnectivityKind>> m_lastKinds; // without vpn, sorted
    bool m_inBackground = false;
    std::optional<std::chrono::milliseconds> m_lastReset;
    QMetaObject::Connection m_providerConnection;
    QMetaObject::Connection m_sourceConnection;
    QMetaObject::Connection m_lifecycle;
    int m_resetCount = 0;
    QString m_lastReason;
};
