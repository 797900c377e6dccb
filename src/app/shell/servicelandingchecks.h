#pragma once

#include "landingstate.h"

class ApiService;
class KorrinProvider;

// The landing checks over the session service and the tunnel state holder.
// Until the app-wide account and settings holders exist this asks the
// service directly: the start-up sequence, the quick session check and the
// silent guest account. The shop load and the settings cache are not there
// yet, so "privacy" stays waiting and nobody skips ahead.
class ServiceLandingChecks final : public LandingChecks
{
    Q_OBJECT
public:
    ServiceLandingChecks(ApiService *service, KorrinProvider *tunnel, QObject *parent = nullptr);

    bool hasKorrinProvider() const override;
    QCoro::Task<bool> readKorrinState() override;
    bool hasApiProvider() const override { return m_service != nullptr; }
    bool hasRestoredSession() const override;
    bool isApiUnavailable() const override;
    bool isAuthenticated() const override;
    QCoro::Task<bool> runStartup() override;
    QCoro::Task<bool> checkAuthQuick() override;
    QCoro::Task<bool> bootstrapGuestSilently() override;
    QCoro::Task<bool> loadShop() override { co_return false; }
    bool hasProductsAndBonuses() const override { return false; }
    bool hasSettingsProvider() const override { return false; }
    QCoro::Task<bool> settingsLoaded() override { co_return false; }
    bool hasCachedMembership() const override { return false; }
    QString versionLabel() const override { return {}; }

private:
    ApiService *m_service;
    QPointer<KorrinProvider> m_tunnel;
};
