/*
 * Answers the landing questions from the session service and the tunnel holder, with availability
 * taken from the process-wide network manager. Start-up and the session check return true once
 * they end, whatever they found; only the guest step reports its own success.
 */
#include "servicelandingchecks.h"

#include "apiservice.h"
#include "korrinprovider.h"
#include "networkmanager.h"

ServiceLandingChecks::ServiceLandingChecks(ApiService *service, KorrinProvider *tunnel, QObject *parent)
    : LandingChecks(parent), m_service(service), m_tunnel(tunnel)
{
}

bool ServiceLandingChecks::hasKorrinProvider() const
{
    return m_tunnel != nullptr;
}

QCoro::Task<bool> ServiceLandingChecks::readKorrinState()
{
    // The holder answers its state at once; it must simply be readable.
    if (!m_tunnel)
        co_return false;
    const QString status = m_tunnel->status();
    // An empty status counts as unreadable, the same as no holder.
    co_return !status.isEmpty();
}

bool ServiceLandingChecks::hasRestoredSession() const
{
    return m_service && m_service->restoredUser().has_value();
}

bool ServiceLandingChecks::isApiUnavailable() const
{
    // Asked of the shared manager, so the answer does not depend on this object's service.
    return NetworkManager::instance().isUnavailable();
}

bool ServiceLandingChecks::isAuthenticated() const
{
    return m_service && m_service->isAuthenticated();
}

QCoro::Task<bool> ServiceLandingChecks::runStartup()
{
    co_await m_service->ensureStartup();
    co_return true;
}

QCoro::Task<bool> ServiceLandingChecks::checkAuthQuick()
{
    const ResultMap result = co_await m_service->checkAuth(true);
    Q_UNUSED(result)
    co_return true; // the answer is read through isAuthenticated()
}

QCoro::Task<bool> ServiceLandingChecks::bootstrapGuestSilently()
{
    const ResultMap result = co_await m_service->registerGuest();
    // A refusal goes only to the log; the caller sees false and no message.
    if (!result.isSuccess())
        qInfo().noquote() << "[Landing] guest account not created:" << result.message;
    co_return result.isSuccess();
}
