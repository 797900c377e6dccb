#pragma once

#include "json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One request as the local backend received it.
struct PeerRequest
{
    QString method;
    QString host;  // from the Host header: lower case, without the port
    QString path;  // as sent, with the "/v1" base
    QString query; // raw query text, without "?"
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    quint64 connection = 0;    // the TLS connection it came on: 1 for the first one the peer accepted
    int indexOnConnection = 0; // 1 for the first request on that connection

    QString header(const QString &name) const; // case-insensitive; "" when absent
    // "METHOD /route": the path without the base, the key of routes and faults.
    QString routeKey() const;
    // "host METHOD /route".
    QString hostRouteKey() const { return host + QLatin1Char(' ') + routeKey(); }
    Json toJson() const;
    // The same for a record file: credentials replaced by their digests.
    Json toRecordJson() const;
};
