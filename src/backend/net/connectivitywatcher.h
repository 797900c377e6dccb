#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

class Timer;

// The kinds of connection the system reports. `none` means no connection.
enum class ConnectivityKind { none, bluetooth, wifi, ethernet, mobile, vpn, satellite, other };

// A source of the system's connectivity: which kinds of connection are up.
// Discovery asks it before reading any public source; the dashboard's check
// before connecting, the network change watcher and node selection share the
// same instance.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The kinds of connection that are up, most significant first; [none]
    // when there is no connection. Throws when the system cannot tell.
    virtual QCoro::Task<QList<ConnectivityKind>> checkConnectivity() = 0;

signals:
    // Something about the connections changed (a medium, reachability, an
    // interface going up or down).
    void connectivityChanged();
};

// The system's monitor: Qt's network information where a backend loads, and
// the list of network interfaces otherwise (or to fill in what the backend
// cannot tell, such as the medium or a tunnel that is up).
class SystemConnectivityMonitor final : public ConnectivityMonitor
{
    Q_OBJECT
public:
    // How often the interface list is read for changes while someone listens
    // and no backend reports them.
    static constexpr std::chrono::seconds kPollInterval{5};

    explicit SystemConnectivityMonitor(QObject *parent = nullptr);

    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override;

    // The kinds the interface list shows (tunnels first), [none] when no
    // interface is up; throws when the system lists no interface at all.
    static QList<ConnectivityKind> kindsFromInterfaces();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void loadBackend();
    QList<ConnectivityKind> currentKinds();

    bool m_backendTried = false;
    bool m_backend = false;
    Timer *m_poll = nullptr;
    QList<ConnectivityKind> m_lastPolled;
};

// The process-wide connectivity monitor.
class ConnectivityWatcher
{
public:
    ConnectivityWatcher() = delete;

    // The monitor of the process: the system's, created on first use, unless
    // a test installed another.
    static ConnectivityMonitor &instance();
    // Installs `monitor` (nullptr restores the system's). The caller keeps
    // ownership and uninstalls it before destroying it.
    static void setInstance(ConnectivityMonitor *monitor);

    static bool isConnectedResult(ConnectivityKind kind) { return kind != ConnectivityKind::none; }
    // The label discovery logs for a kind ("WiFi", "Mobile Data"); "" for none.
    static QString label(ConnectivityKind kind);
};
