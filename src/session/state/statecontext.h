#pragma once

#include <QPointer>
#include <QString>

class ApiService;
class SettingsProvider;
class TunnelLink;

// What every slice of the session state works with: the service (the one
// owner of the user map and of every backend call), the settings once they
// are attached, and the tunnel once one is linked. ApiProvider owns it and
// hands it to each slice it builds.
struct StateContext
{
    explicit StateContext(ApiService &service) : service(service) {}

    ApiService &service;
    QPointer<SettingsProvider> settings;
    TunnelLink *tunnel = nullptr;

    // Starting or started; a missing tunnel is stopped.
    bool tunnelRunning() const;
    bool tunnelStarted() const;
    // The status text for the log lines: "STARTED", "STARTING" or "STOPPED".
    QString tunnelStatusText() const;
};
