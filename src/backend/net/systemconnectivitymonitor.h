#pragma once

#include "connectivitymonitor.h"

#include <chrono>

class Timer;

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
