/*
 * Answers the dashboard's questions about account, membership and settings by forwarding each call
 * to an ApiProvider or a SettingsProvider, and keeps no copy of their data. Either source may be
 * null: reads then give false, an empty optional or a default value, and writes do nothing. The
 * exception is the membership refresh, which fails with an exception. Change signals from both
 * sources are relayed as the base class's two signals, after which a listener reads the values
 * again.
 */
#include "providerdashboardaccount.h"

#include "serversstate.h"

#include "apiprovider.h"
#include "settingsprovider.h"

#include <stdexcept>

ProviderDashboardAccount::ProviderDashboardAccount(ApiProvider *api, SettingsProvider *settings, QObject *parent)
    : DashboardAccount(parent), m_api(api), m_settings(settings)
{
    // Connections are made only here, so a source that is null now brings no change signals later.
    if (api) {
        // The account's facts and the membership's flags both come from the user map.
        QObject::connect(api->account(), &AccountState::changed, this, &DashboardAccount::accountChanged);
        QObject::connect(api->membership(), &MembershipState::changed, this, &DashboardAccount::accountChanged);
    }
    if (settings)
        QObject::connect(settings, &SettingsProvider::changed, this, &DashboardAccount::settingsChanged);
}

bool ProviderDashboardAccount::hasApi() const { return m_api; }
// False also covers a missing account, here and in the three flags below; hasApi() tells the two
// cases apart.
bool ProviderDashboardAccount::isAuthenticated() const { return m_api && m_api->account()->isAuthenticated(); }
bool ProviderDashboardAccount::isMembership() const { return m_api && m_api->membership()->isMembership(); }
bool ProviderDashboardAccount::isExpired() const { return m_api && m_api->membership()->isExpired(); }
bool ProviderDashboardAccount::isGuest() const { return m_api && m_api->account()->isGuest(); }

DashboardAccount::Usage ProviderDashboardAccount::usage() const
{
    if (!m_api)
        return {};
    const MembershipState *membership = m_api->membership();
    // Values are matched to the fields of Usage by position: warning, over quota, used, cap.
    // Swapping the two flags or the two amounts would still compile.
    return {membership->showUsageWarning(), membership->isOverQuota(), membership->usedGigabytes(),
            membership->capGigabytes()};
}

DashboardAccount::BackendTrouble ProviderDashboardAccount::backendTrouble() const
{
    if (!m_api)
        return BackendTrouble::none;
    const std::optional<DiscoveryFailureReason> failure = m_api->account()->backendFailure();
    if (!failure)
        return BackendTrouble::none;
    // Every failure reason other than noNetwork, including one added later, counts as unreachable.
    return *failure == DiscoveryFailureReason::noNetwork ? BackendTrouble::noNetwork : BackendTrouble::unreachable;
}

// Empty means there is no account to ask, which is not the same as false.
std::optional<bool> ProviderDashboardAccount::isCachedMembershipExpired() const
{
    if (!m_api)
        return std::nullopt;
    return m_api->membership()->isCachedMembershipExpired();
}

std::optional<QString> ProviderDashboardAccount::apiExpiredAt() const
{
    return m_api ? m_api->membership()->expiredAt() : std::nullopt;
}

QCoro::Task<> ProviderDashboardAccount::refreshMembership()
{
    // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task, not
    // at the call itself.
    if (!m_api)
        throw std::runtime_error("no account state");
    co_await m_api->membership()->refreshMembership();
}

QCoro::Task<std::optional<QString>> ProviderDashboardAccount::getConfig()
{
    if (!m_api)
        co_return std::nullopt;
    co_return co_await m_api->membership()->getConfig();
}

QCoro::Task<std::optional<QString>> ProviderDashboardAccount::fetchConfig(bool persist)
{
    if (!m_api)
        co_return std::nullopt;
    co_return co_await m_api->membership()->fetchConfig(persist);
}

// Taken by value so that the text lives in the coroutine while it is suspended. Without an account
// the task completes normally and nothing is saved.
QCoro::Task<> ProviderDashboardAccount::saveConfig(QString encoded)
{
    if (m_api)
        co_await m_api->membership()->saveConfig(std::move(encoded));
}

bool ProviderDashboardAccount::hasSettings() const { return m_settings; }

std::optional<QString> ProviderDashboardAccount::settingsExpiredAt() const
{
    return m_settings ? m_settings->membershipExpiredAt() : std::nullopt;
}

bool ProviderDashboardAccount::isRouteModeGlobal() const { return m_settings && m_settings->isRouteModeGlobal(); }

std::optional<QString> ProviderDashboardAccount::selectedZone() const
{
    return m_settings ? m_settings->selectedZone() : std::nullopt;
}

bool ProviderDashboardAccount::showServiceLogs() const { return m_settings && m_settings->showServiceLogs(); }

void ProviderDashboardAccount::setRouteModeGlobal(bool global)
{
    if (m_settings)
        m_settings->setRouteModeGlobal(global);
}

QCoro::Task<std::optional<QString>> ProviderDashboardAccount::refreshConfig()
{
    if (!m_api)
        co_return std::nullopt;
    co_return co_await m_api->membership()->refreshConfig();
}

// Completes without an error when there is no account, so completion alone doesn't prove that a
// list was loaded.
QCoro::Task<> ProviderDashboardAccount::loadServers()
{
    if (m_api)
        co_await m_api->servers()->loadServers();
}

// An empty zone is passed on like any other value, not skipped.
void ProviderDashboardAccount::setSelectedZone(const std::optional<QString> &zone)
{
    if (m_settings)
        m_settings->setSelectedZone(zone);
}

#include "moc_providerdashboardaccount.cpp"
