#pragma once

#include "landingchecks.h"

#include <QPointer>

class ApiProvider;
class KorrinProvider;
class SettingsProvider;

// The landing checks over the three app-wide state holders.
class ProviderLandingChecks final : public LandingChecks
{
    Q_OBJECT
public:
    ProviderLandingChecks(ApiProvider *api, SettingsProvider *settings, KorrinProvider *tunnel,
                          QObject *parent = nullptr);

    bool hasKorrinProvider() const override;
    QCoro::Task<bool> readKorrinState() override;
    // Whether the core answered the calls made so far (the start-up asks it
    // for its permission before any window opens).
    bool isKorrinReachable() const override;
    bool hasApiProvider() const override;
    bool hasRestoredSession() const override;
    bool isApiUnavailable() const override;
    bool isAuthenticated() const override;
    QCoro::Task<bool> runStartup() override;
    QCoro::Task<bool> checkAuthQuick() override;
    QCoro::Task<bool> bootstrapGuestSilently() override;
    QCoro::Task<bool> loadShop() override;
    bool hasProductsAndBonuses() const override;
    bool hasSettingsProvider() const override;
    QCoro::Task<bool> settingsLoaded() override;
    bool hasCachedMembership() const override;
    QString versionLabel() const override;

private:
    QPointer<ApiProvider> m_api;
    QPointer<SettingsProvider> m_settings;
    QPointer<KorrinProvider> m_tunnel;
};
