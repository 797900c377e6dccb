/*
 * Forwards each DashboardTunnel call to a KorrinProvider and answers with a fixed fallback once
 * that provider is null.
 */
#include "korrintunnel.h"

#include "korrinprovider.h"

KorrinTunnel::KorrinTunnel(KorrinProvider *provider, QObject *parent) : DashboardTunnel(parent), m_provider(provider)
{
    // A null provider is accepted: nothing is connected and the getters use their fallbacks.
    // Otherwise both provider signals feed the single changed(), so a listener can't tell a text
    // change from another one and has to read again whatever it shows.
    if (provider) {
        QObject::connect(provider, &KorrinProvider::changed, this, &DashboardTunnel::changed);
        QObject::connect(provider, &KorrinProvider::textsChanged, this, &DashboardTunnel::changed);
    }
}

// The fallback is text because the base class derives tunnelStatus() from this string.
QString KorrinTunnel::status() const { return m_provider ? m_provider->status() : QStringLiteral("STOPPED"); }
bool KorrinTunnel::isBusy() const { return m_provider && m_provider->isBusy(); }
bool KorrinTunnel::canToggle() const { return m_provider && m_provider->canToggle(); }
QString KorrinTunnel::actionText() const { return m_provider ? m_provider->actionText() : QString(); }
QString KorrinTunnel::stateText() const { return m_provider ? m_provider->stateText() : QString(); }
ServiceLog *KorrinTunnel::logModel() const { return m_provider ? m_provider->logModel() : nullptr; }
// Without a provider this is false, unlike the base class, whose default is true.
bool KorrinTunnel::serviceReachable() const { return m_provider && m_provider->serviceReachable(); }
bool KorrinTunnel::serviceLost() const { return m_provider && m_provider->serviceLost(); }

QCoro::Task<> KorrinTunnel::toggle(QObject *context, Json config)
{
    if (m_provider)
        co_await m_provider->toggle(context, std::move(config));
}

QCoro::Task<bool> KorrinTunnel::applyRouteMode(bool global)
{
    // False also covers the case where there was no provider to ask.
    if (!m_provider)
        co_return false;
    co_return co_await m_provider->applyRouteMode(global);
}

void KorrinTunnel::clearLogs()
{
    if (m_provider)
        m_provider->clearLogs();
}

QString KorrinTunnel::exportServiceLogs() const
{
    return m_provider ? m_provider->exportServiceLogs() : QString();
}

#include "moc_korrintunnel.cpp"
