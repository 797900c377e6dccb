#pragma once

#include "json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class AccountState;
class JsonListModel;
class MembershipState;
struct StateContext;

// The server list and the chosen zone: the list shows from the cache at once
// and is replaced by the backend's answer when it has servers; the zone is
// the automatic one or a country the settings remember. A country an
// over-quota account may not use falls back to the automatic choice.
class ServersState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The servers state belongs to ApiProvider")
    /// The servers, one row per server (id, country, city, zone, addr, premium, name).
    Q_PROPERTY(JsonListModel *servers READ serverModel CONSTANT)
    /// The chosen zone's label: a country code, or "Auto".
    Q_PROPERTY(QString zoneLabel READ zoneLabel NOTIFY changed)
    /// The automatic choice is on.
    Q_PROPERTY(bool isAutoZone READ isAutoZone NOTIFY changed)
    /// How many servers a screen adds to the listed count.
    Q_PROPERTY(int serverCountOffset READ serverCountOffset NOTIFY changed)
public:
    static constexpr int kDefaultServerCountOffset = 50;

    ServersState(StateContext &context, AccountState &account, MembershipState &membership,
                 QObject *parent = nullptr);
    ~ServersState() override;

    // The cached list at once, then the backend's; a failure with no list
    // at all becomes the account's error.
    QCoro::Task<> loadServers();
    // "Smart" is the automatic choice; "<code>_Auto" is the country's code.
    Q_INVOKABLE void selectZone(const QString &id);
    Q_INVOKABLE void setZoneLabel(const QString &label);
    Q_INVOKABLE bool isCountryBlocked(const QString &code) const;
    // The zone the settings remember, or the automatic choice.
    void restoreZone();
    // Back to no servers (without telling the listeners).
    void reset();

    const Json &servers() const { return m_servers; }
    QString zoneLabel() const { return m_zoneLabel; }
    bool isAutoZone() const { return m_isAutoZone; }
    int serverCountOffset() const { return m_serverCountOffset; }
    JsonListModel *serverModel() const { return m_serverModel; }

    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    void setServers(Json servers);
    QCoro::Task<bool> serversRun();

    StateContext &m_context;
    AccountState &m_account;
    MembershipState &m_membership;
    Json m_servers = Json::array();
    QString m_zoneLabel = QStringLiteral("All");
    bool m_isAutoZone = true;
    int m_serverCountOffset = kDefaultServerCountOffset;
    JsonListModel *m_serverModel = nullptr;
};
