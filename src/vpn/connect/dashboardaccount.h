#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What the dashboard needs of the account and its settings: the sign-in and
// membership state, the VPN configuration, the route mode and the chosen
// zone. The application hands over an adapter over its ApiProvider and
// SettingsProvider; tests use a fake.
class DashboardAccount : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The ApiProvider side is there (false: "no ApiProvider found").
    virtual bool hasApi() const = 0;
    virtual bool isAuthenticated() const = 0;
    virtual bool isMembership() const = 0;
    virtual bool isExpired() const = 0;
    virtual bool isGuest() const = 0;
    // Why the backend cannot be reached now, if it cannot: no network at
    // all, or the server does not answer (discovery failed, or requests
    // fail with network errors).
    enum class BackendTrouble { none, noNetwork, unreachable };
    virtual BackendTrouble backendTrouble() const { return BackendTrouble::none; }
    // Absent when there is no cached membership to tell.
    virtual std::optional<bool> isCachedMembershipExpired() const = 0;
    virtual std::optional<QString> apiExpiredAt() const = 0;
    // Throws when the refresh fails.
    virtual QCoro::Task<> refreshMembership() = 0;
    virtual QCoro::Task<std::optional<QString>> getConfig() = 0;
    // A fresh configuration from the backend; stored only with `persist`.
    virtual QCoro::Task<std::optional<QString>> fetchConfig(bool persist) = 0;
    virtual QCoro::Task<> saveConfig(QString encoded) = 0;
    // A fresh configuration from the backend, stored (the reloads use it).
    virtual QCoro::Task<std::optional<QString>> refreshConfig() { return fetchConfig(true); }
    // Reloads the server list; failures are the account's to report.
    virtual QCoro::Task<> loadServers() { co_return; }
    // The membership's monthly usage as the backend last told it: whether it
    // asks for the usage warning, whether the cap is passed, and whole
    // gigabytes used and allowed.
    struct Usage
    {
        bool showWarning = false;
        bool overQuota = false;
        qint64 usedGigabytes = 0;
        qint64 capGigabytes = 0;
    };
    virtual Usage usage() const { return {}; }

    // The SettingsProvider side is there.
    virtual bool hasSettings() const = 0;
    virtual std::optional<QString> settingsExpiredAt() const = 0;
    virtual bool isRouteModeGlobal() const = 0;
    virtual std::optional<QString> selectedZone() const = 0;
    virtual bool showServiceLogs() const = 0;
    virtual void setRouteModeGlobal(bool global) = 0;
    // Remembers the chosen zone; none forgets it.
    virtual void setSelectedZone(const std::optional<QString> &zone) { Q_UNUSED(zone); }

signals:
    // Something on the account side changed.
    void accountChanged();
    // Something on the settings side changed.
    void settingsChanged();
};
