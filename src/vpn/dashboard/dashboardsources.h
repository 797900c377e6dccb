#pragma once

#include "korrinprovider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class ApiProvider;
class KorrinProvider;
class ServiceLog;
class SettingsProvider;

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
    // Absent when there is no cached membership to tell.
    virtual std::optional<bool> isCachedMembershipExpired() const = 0;
    virtual std::optional<QString> apiExpiredAt() const = 0;
    // Throws when the refresh fails.
    virtual QCoro::Task<> refreshMembership() = 0;
    virtual QCoro::Task<std::optional<QString>> getConfig() = 0;
    // A fresh configuration from the backend; stored only with `persist`.
    virtual QCoro::Task<std::optional<QString>> fetchConfig(bool persist) = 0;
    virtual QCoro::Task<> saveConfig(QString encoded) = 0;

    // The SettingsProvider side is there.
    virtual bool hasSettings() const = 0;
    virtual std::optional<QString> settingsExpiredAt() const = 0;
    virtual bool isRouteModeGlobal() const = 0;
    virtual std::optional<QString> selectedZone() const = 0;
    virtual bool showServiceLogs() const = 0;
    virtual void setRouteModeGlobal(bool global) = 0;

signals:
    // Something on the account side changed.
    void accountChanged();
    // Something on the settings side changed.
    void settingsChanged();
};

// The adapter over the application's state holders. Either may be absent or
// go away; the adapter then answers as when it was not found.
class ProviderDashboardAccount final : public DashboardAccount
{
    Q_OBJECT
public:
    ProviderDashboardAccount(ApiProvider *api, SettingsProvider *settings, QObject *parent = nullptr);

    bool hasApi() const override;
    bool isAuthenticated() const override;
    bool isMembership() const override;
    bool isExpired() const override;
    bool isGuest() const override;
    std::optional<bool> isCachedMembershipExpired() const override;
    std::optional<QString> apiExpiredAt() const override;
    QCoro::Task<> refreshMembership() override;
    QCoro::Task<std::optional<QString>> getConfig() override;
    QCoro::Task<std::optional<QString>> fetchConfig(bool persist) override;
    QCoro::Task<> saveConfig(QString encoded) override;

    bool hasSettings() const override;
    std::optional<QString> settingsExpiredAt() const override;
    bool isRouteModeGlobal() const override;
    std::optional<QString> selectedZone() const override;
    bool showServiceLogs() const override;
    void setRouteModeGlobal(bool global) override;

private:
    QPointer<ApiProvider> m_api;
    QPointer<SettingsProvider> m_settings;
};

// What the dashboard needs of the tunnel. KorrinTunnel is the adapter over
// KorrinProvider.
class DashboardTunnel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString status() const = 0;
    virtual bool isBusy() const = 0;
    virtual bool canToggle() const = 0;
    virtual QString actionText() const = 0;
    virtual QString stateText() const = 0;
    virtual ServiceLog *logModel() const = 0;
    // Starts a stopped tunnel with `config`, stops a running one.
    virtual QCoro::Task<> toggle(QObject *context, QString config) = 0;
    virtual QCoro::Task<bool> applyRouteMode(bool global) = 0;
    virtual void clearLogs() = 0;
    virtual QString exportServiceLogs() const = 0;

signals:
    void changed();
};

class KorrinTunnel final : public DashboardTunnel
{
    Q_OBJECT
public:
    explicit KorrinTunnel(KorrinProvider *provider, QObject *parent = nullptr);

    KorrinProvider *provider() const { return m_provider; }
    QString status() const override;
    bool isBusy() const override;
    bool canToggle() const override;
    QString actionText() const override;
    QString stateText() const override;
    ServiceLog *logModel() const override;
    QCoro::Task<> toggle(QObject *context, QString config) override;
    QCoro::Task<bool> applyRouteMode(bool global) override;
    void clearLogs() override;
    QString exportServiceLogs() const override;

private:
    QPointer<KorrinProvider> m_provider;
};
