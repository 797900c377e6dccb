#pragma once

#include "json.h"
#include "utctime.h"

#include <QList>
#include <QString>

#include <optional>

// One device of the account (POST "/device").
struct DeviceRecord
{
    QString id;
    QString userId;
    QString name;
    QString serial;
    QString system;
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static DeviceRecord fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const DeviceRecord &) const = default;
};

// The data of POST "/device": a bare list of devices, or an object with the
// list under "devices" and the account's device limit. Any other value is no
// devices and no limit.
struct DeviceList
{
    QList<DeviceRecord> devices;
    // A number (its fraction dropped) or a decimal text; none when missing,
    // not a number, or below 1.
    std::optional<qint64> deviceLimit;

    static DeviceList fromJson(const Json &data);
};
