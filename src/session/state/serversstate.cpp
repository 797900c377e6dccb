/*
 * Keeps the server list and the chosen zone, with the settings as the store for both. loadServers
 * puts a non-empty cached list on show, then serversRun asks the service and turns the answer into
 * rows for the JSON copy and the model. Zone changes go through selectZone, which also stores
 * them, while restoreZone reads them back. setServers and reset emit nothing, so their callers
 * decide when listeners are told.
 */
#include "serversstate.h"

#include "accountstate.h"
#include "apiservice.h"
#include "guardedcall.h"
#include "jsonlistmodel.h"
#include "membershipstate.h"
#include "settingsprovider.h"
#include "statecontext.h"

#include <QPointer>

ServersState::ServersState(StateContext &context, AccountState &account, MembershipState &membership,
                           QObject *parent)
    : QObject(parent), m_context(context), m_account(account), m_membership(membership),
      m_serverModel(new JsonListModel(this))
{
}

ServersState::~ServersState() = default;

void ServersState::setServers(Json servers)
{
    m_servers = std::move(servers);
    m_serverModel->setList(m_servers);
}

void ServersState::reset()
{
    setServers(Json::array());
    m_serverCountOffset = kDefaultServerCountOffset;
}

void ServersState::restoreZone()
{
    // Without settings the current zone stays as it is and no signal goes out.
    if (!m_context.settings)
        return;
    const auto zone = m_context.settings->selectedZone();
    // An empty stored zone counts as none, so both cases end in the automatic choice.
    if (zone && !zone->isEmpty()) {
        m_zoneLabel = *zone;
        m_isAutoZone = false;
    } else {
        m_isAutoZone = true;
        m_zoneLabel = QStringLiteral("Auto");
    }
    notify();
}

QCoro::Task<bool> ServersState::serversRun()
{
    // This object can be destroyed while the request is suspended, so no member is touched after
    // the wait until this pointer has been checked.
    QPointer<ServersState> self(this);
    const ResultMap r = co_await m_context.service.getServers();
    if (!self)
        co_return true;
    Json built = Json::array();
    if (r.code == 0 && r.data && r.data->is_array()) {
        for (const Json &s : *r.data) {
            const QString city = JsonRead::text(s, "city");
            const QString country = JsonRead::text(s, "country");
            const std::string zone = JsonRead::text(s, "zone").toStdString();
            Json row = Json::object();
            row["id"] = zone;
            row["country"] = country.toStdString();
            row["city"] = city.toStdString();
            row["zone"] = zone;
            row["addr"] = JsonRead::text(s, "addr").toStdString();
            row["premium"] = JsonRead::isTrue(s, "premium");
            row["name"] = (city + QStringLiteral(", ") + country).toStdString();
            built.push_back(row);
        }
    }
    // An error code, a reply that is not an array and an empty array all end here with no rows;
    // the list on show and the cache then stay untouched.
    if (!built.empty()) {
        setServers(built);
        if (m_context.settings)
            m_context.settings->saveServerListCache(built);
    }
    co_return true;
}

QCoro::Task<> ServersState::loadServers()
{
    QPointer<ServersState> self(this);
    SettingsProvider *settings = m_context.settings;
    if (settings && settings->serverList() && settings->serverList()->is_array() && !settings->serverList()->empty()) {
        setServers(*settings->serverList());
        notify();
    }
    auto guarded = runGuardedWithLoading<bool>([this] { return serversRun(); }, nullptr,
                                               [self](bool) {
                                                   if (self)
                                                       self->notify();
                                               },
                                               false);
    const auto outcome = co_await std::move(guarded);
    // With servers already on show, a failed request stays silent.
    if (self && !outcome.isSuccess() && m_servers.empty()) {
        m_account.setLastError(QStringLiteral("Failed to load servers"));
        m_account.notify();
    }
}

bool ServersState::isCountryBlocked(const QString &code) const
{
    return m_membership.isCountryBlocked(code);
}

void ServersState::selectZone(const QString &id)
{
    SettingsProvider *settings = m_context.settings;
    if (id == QLatin1String("Smart")) {
        m_isAutoZone = true;
        m_zoneLabel = QStringLiteral("Auto");
        if (settings)
            settings->setSelectedZone(std::nullopt);
        notify();
        return;
    }
    // The suffix has five characters, so "DE_Auto" becomes "DE"; an id without it is used as it
    // stands.
    const QString code = id.endsWith(QLatin1String("_Auto")) ? id.chopped(5) : id;
    if (isCountryBlocked(code)) {
        // This recursion goes one level deep, because the "Smart" branch returns before the
        // blocked check. It also clears the stored zone and notifies.
        selectZone(QStringLiteral("Smart")); // the automatic choice stands in
        return;
    }
    m_isAutoZone = false;
    m_zoneLabel = code;
    if (settings)
        settings->setSelectedZone(code);
    notify();
}

void ServersState::setZoneLabel(const QString &label)
{
    // Changes the label alone: the automatic flag and the stored zone keep their values.
    m_zoneLabel = label;
    notify();
}

#include "moc_serversstate.cpp"
