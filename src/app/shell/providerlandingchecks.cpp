/*
 * Forwards each landing question to one of three state holders watched through QPointer, so a
 * holder destroyed meanwhile reads as absent rather than dangling. An absent holder answers false,
 * or an empty string for the version. The awaitable steps test their holder before awaiting and do
 * not touch it afterwards. Except for the status read and the guest step, their true means the
 * work ended, not that it succeeded; the outcome is read through a separate getter.
 */
#include "providerlandingchecks.h"

#include "apiprovider.h"
#include "korrinprovider.h"
#include "settingsprovider.h"

ProviderLandingChecks::ProviderLandingChecks(ApiProvider *api, SettingsProvider *settings, KorrinProvider *tunnel,
                                             QObject *parent)
    : LandingChecks(parent), m_api(api), m_settings(settings), m_tunnel(tunnel)
{
}

bool ProviderLandingChecks::hasKorrinProvider() const
{
    return !m_tunnel.isNull();
}

bool ProviderLandingChecks::hasApiProvider() const
{
    return !m_api.isNull();
}

bool ProviderLandingChecks::hasSettingsProvider() const
{
    return !m_settings.isNull();
}

QCoro::Task<bool> ProviderLandingChecks::readKorrinState()
{
    // The holder answers its state at once; it must simply be readable.
    co_return m_tunnel && !m_tunnel->status().isEmpty();
}

bool ProviderLandingChecks::isKorrinReachable() const
{
    // False covers both an absent holder and a core that does not answer; hasKorrinProvider()
    // tells the two apart.
    return m_tunnel && m_tunnel->serviceReachable();
}

bool ProviderLandingChecks::hasRestoredSession() const
{
    return m_api && m_api->account()->hasRestoredSession();
}

bool ProviderLandingChecks::isApiUnavailable() const
{
    return m_api && m_api->account()->isApiUnavailable();
}

bool ProviderLandingChecks::isAuthenticated() const
{
    return m_api && m_api->account()->isAuthenticated();
}

QCoro::Task<bool> ProviderLandingChecks::runStartup()
{
    if (!m_api)
        co_return false;
    co_await m_api->runStartup();
    co_return true;
}

QCoro::Task<bool> ProviderLandingChecks::checkAuthQuick()
{
    if (!m_api)
        co_return false;
    co_await m_api->checkAuth(true);
    co_return true; // the check ended; its answer is read through isAuthenticated()
}

QCoro::Task<bool> ProviderLandingChecks::bootstrapGuestSilently()
{
    if (!m_api)
        co_return false;
    // The one holder result passed on as it is: false means either no holder or no guest account.
    const bool done = co_await m_api->bootstrapGuest();
    co_return done;
}

QCoro::Task<bool> ProviderLandingChecks::loadShop()
{
    if (!m_api)
        co_return false;
    co_await m_api->shop()->loadShop();
    co_return true;
}

bool ProviderLandingChecks::hasProductsAndBonuses() const
{
    // Both lists must be filled: three products and no bonuses still give false, so a load that
    // ended is not enough.
    return m_api && !m_api->shop()->products().empty() && !m_api->shop()->bonuses().empty();
}

QCoro::Task<bool> ProviderLandingChecks::settingsLoaded()
{
    if (!m_settings)
        co_return false;
    co_await m_settings->waitLoaded();
    co_return true;
}

bool ProviderLandingChecks::hasCachedMembership() const
{
    return m_settings && m_settings->hasCachedMembership();
}

QString ProviderLandingChecks::versionLabel() const
{
    return m_settings ? m_settings->versionLabel() : QString();
}

#include "moc_providerlandingchecks.cpp"
