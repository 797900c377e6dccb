/*
 * Forwards the picker's reads and writes to the servers and referral states of an ApiProvider, and
 * relays the change signals of both as its own changed(). Each call tests the weak m_api first, so
 * once the provider is destroyed the reads give fixed answers and the writes do nothing.
 */
#include "providerserverpickersource.h"

#include "apiprovider.h"
#include "referralstate.h"
#include "serversstate.h"

ProviderServerPickerSource::ProviderServerPickerSource(ApiProvider *api, QObject *parent)
    : ServerPickerSource(parent), m_api(api)
{
    if (api) {
        QObject::connect(api->servers(), &ServersState::changed, this, &ServerPickerSource::changed);
        QObject::connect(api->referral(), &ReferralState::changed, this, &ServerPickerSource::changed);
    }
}

Json ProviderServerPickerSource::servers() const
{
    return m_api ? m_api->servers()->servers() : Json::array();
}

bool ProviderServerPickerSource::isAutoZone() const
{
    // Without a provider the automatic choice counts as on, so no country can appear selected.
    return !m_api || m_api->servers()->isAutoZone();
}

QString ProviderServerPickerSource::zoneLabel() const
{
    return m_api ? m_api->servers()->zoneLabel() : QString();
}

qint64 ProviderServerPickerSource::serverCountOffset() const
{
    return m_api ? m_api->referral()->serverCountOffset() : ReferralState::kDefaultServerCountOffset;
}

bool ProviderServerPickerSource::isCountryBlocked(const QString &code) const
{
    return m_api && m_api->servers()->isCountryBlocked(code);
}

void ProviderServerPickerSource::selectZone(const QString &zone)
{
    if (m_api)
        m_api->servers()->selectZone(zone);
}

void ProviderServerPickerSource::setZoneLabel(const QString &label)
{
    if (m_api)
        m_api->servers()->setZoneLabel(label);
}

bool ProviderServerPickerSource::available() const
{
    return m_api;
}

#include "moc_providerserverpickersource.cpp"
