#pragma once

#include "connectivitymonitor.h"

#include <QString>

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
