#pragma once

#include "serverpickersource.h"

#include <QPointer>

class ApiProvider;

// The server picker's source over the application's ApiProvider: the list
// and the zone from its servers state, the count offset from its referral
// state (the public rule slice).
class ProviderServerPickerSource final : public ServerPickerSource
{
    Q_OBJECT
public:
    explicit ProviderServerPickerSource(ApiProvider *api, QObject *parent = nullptr);

    bool available() const override;
    Json servers() const override;
    bool isAutoZone() const override;
    QString zoneLabel() const override;
    qint64 serverCountOffset() const override;
    bool isCountryBlocked(const QString &code) const override;
    void selectZone(const QString &zone) override;
    void setZoneLabel(const QString &label) override;

private:
    QPointer<ApiProvider> m_api;
};
