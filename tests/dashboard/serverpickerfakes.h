#pragma once

#include "serverpickersource.h"

#include <QSet>
#include <QStringList>

// A server list and zone as the picker reads them, with the session layer's
// rule that a blocked country falls back to the automatic choice.
class FakeServerPickerSource final : public ServerPickerSource
{
public:
    using ServerPickerSource::ServerPickerSource;

    bool present = true;
    Json list = Json::array();
    bool autoZone = true;
    QString label = QStringLiteral("Auto");
    qint64 offset = 50;
    QSet<QString> blocked;
    QStringList zoneCalls; // selectZone and setZoneLabel, in order ("zone:X", "label:X")

    // Servers from (country or null) entries; null means no "country" member.
    static Json serversOf(const QList<std::optional<QString>> &countries)
    {
        Json out = Json::array();
        int n = 0;
        for (const auto &c : countries) {
            Json s = Json::object();
            s["zone"] = "zone-" + std::to_string(++n);
            s["addr"] = "node" + std::to_string(n) + ".nodes.lumvaren.test";
            if (c)
                s["country"] = c->toStdString();
            out.push_back(s);
        }
        return out;
    }

    bool available() const override { return present; }
    Json servers() const override { return list; }
    bool isAutoZone() const override { return autoZone; }
    QString zoneLabel() const override { return label; }
    qint64 serverCountOffset() const override { return offset; }
    bool isCountryBlocked(const QString &code) const override { return blocked.contains(code); }
    void selectZone(const QString &zone) override
    {
        zoneCalls << QStringLiteral("zone:") + zone;
        if (zone == QLatin1String("Smart") || blocked.contains(zone)) {
            autoZone = true;
            label = QStringLiteral("Auto");
        } else {
            autoZone = false;
            label = zone;
        }
        emit changed();
    }
    void setZoneLabel(const QString &l) override
    {
        zoneCalls << QStringLiteral("label:") + l;
        label = l;
        emit changed();
    }
};
