#pragma once

#include "json.h"
#include "peerresponse.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

#include <optional>

// Changes to a route's answer for some requests: every field that is set
// applies on top of what the route answers. `times` limits how many requests
// a fault set with setFault serves (-1: all); in a sequence each step serves
// one request.
struct PeerFault
{
    std::optional<int> delayMs;      // answer late (on the process clock)
    bool hang = false;               // never answer
    std::optional<int> resetAfterMs; // drop the connection without an answer
    std::optional<int> status;       // HTTP status of the answer
    std::optional<QByteArray> rawBody; // the body as it is, instead of the route's
    std::optional<QByteArray> rawHead; // the head as it is, status line and headers
    std::optional<QByteArray> contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<qint64> code;      // envelope code / message / data instead of the route's
    std::optional<QString> message;
    std::optional<Json> data;
    std::optional<PeerDrip> drip;
    std::optional<int> chunkBytes;
    std::optional<qsizetype> truncateAt; // close after this many body bytes
    std::optional<qsizetype> stallAt;    // fall silent after this many body bytes
    bool close = false;
    int times = -1;

    static PeerFault ofStatus(int status);
    static PeerFault reset();
    static PeerFault hanging();
    // The answer object of a scenario file (see tests/peers/README.md). Throws
    // ClientError for unknown members and wrong types.
    static PeerFault fromJson(const Json &json);
    // One step of a sequence: "reset", "hang", a status number or an answer
    // object.
    static PeerFault stepFromJson(const Json &json);
    void applyTo(PeerResponse &response) const;
};

// Fault rows in data-driven tests.
Q_DECLARE_METATYPE(PeerFault)
