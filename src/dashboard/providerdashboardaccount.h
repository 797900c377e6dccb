/*
 * Implements the DashboardAccount interface on top of two weakly held objects, an ApiProvider and
 * a SettingsProvider, so code written against the interface needs neither type. The plain getters
 * return at once, while the membership, config and server-loading operations are QCoro tasks.
 */
#pragma once

#include "dashboardaccount.h"

#include <QPointer>

class ApiProvider;
class SettingsProvider;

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
    BackendTrouble backendTrouble() const override;
    // An empty optional is a third answer beside true and false; a caller must not read it as "not
    // expired".
    std::optional<bool> isCachedMembershipExpired() const override;
    std::optional<QString> apiExpiredAt() const override;
    QCoro::Task<> refreshMembership() override;
    QCoro::Task<std::optional<QString>> getConfig() override;
    QCoro::Task<std::optional<QString>> fetchConfig(bool persist) override;
    QCoro::Task<> saveConfig(QString encoded) override;
    QCoro::Task<std::optional<QString>> refreshConfig() override;
    QCoro::Task<> loadServers() override;
    Usage usage() const override;

    bool hasSettings() const override;
    std::optional<QString> settingsExpiredAt() const override;
    bool isRouteModeGlobal() const override;
    std::optional<QString> selectedZone() const override;
    bool showServiceLogs() const override;
    void setRouteModeGlobal(bool global) override;
    void setSelectedZone(const std::optional<QString> &zone) override;

private:
    // These pointers do not own their objects and turn null when those are destroyed, which can
    // also happen while a coroutine is suspended.
    QPointer<ApiProvider> m_api;
    QPointer<SettingsProvider> m_settings;
};
