#pragma once

#include "json.h"

#include <QObject>
#include <QString>

// What the server picker reads and records: the server list, the current
// zone, the count offset and the lock test. The application hands over an
// adapter over its ApiProvider; tests use a fake.
class ServerPickerSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The provider is there (false: the picker shows nothing).
    virtual bool available() const = 0;
    // The servers, one map per server; the picker reads "country".
    virtual Json servers() const = 0;
    virtual bool isAutoZone() const = 0;
    virtual QString zoneLabel() const = 0;
    // Added to every country's server count.
    virtual qint64 serverCountOffset() const = 0;
    virtual bool isCountryBlocked(const QString &code) const = 0;
    // "Smart" is the automatic choice; a blocked country falls back to it.
    virtual void selectZone(const QString &zone) = 0;
    virtual void setZoneLabel(const QString &label) = 0;

signals:
    void changed();
};
