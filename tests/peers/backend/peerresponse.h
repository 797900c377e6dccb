#pragma once

#include "json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

// A body sent piece by piece: `bytes` every `every` on the process clock,
// the first piece one interval after the head.
struct PeerDrip
{
    int bytes = 1;
    std::chrono::milliseconds every{100};
};

// An answer and the way it goes out.
struct PeerResponse
{
    enum class Action {
        Answer, // send it
        Reset,  // drop the connection without an answer
        Hang,   // never answer; the connection stays open and silent
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json"; // empty: no Content-Type header
    QList<QPair<QByteArray, QByteArray>> headers; // more headers, in order
    Action action = Action::Answer;
    std::chrono::milliseconds delay{0}; // before the head, or before the reset
    std::optional<PeerDrip> drip;
    std::optional<int> chunkBytes; // Transfer-Encoding: chunked, in chunks of this size
    // Only this many bytes of the body as sent (chunk framing included) go
    // out; then the connection closes, or stalls with `stallAfterCut`.
    std::optional<qsizetype> cutAt;
    bool stallAfterCut = false;
    bool close = false; // "Connection: close", and closed after the answer
    // The status line and headers as they are, instead of those made from
    // the fields above (a server that does not speak HTTP).
    std::optional<QByteArray> rawHead;

    static PeerResponse envelope(qint64 code, const QString &message, const Json &data = nullptr, int status = 200);
    static PeerResponse raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static PeerResponse redirect(int status, const QString &location);
    static PeerResponse reset();
    static PeerResponse hang();
    PeerResponse &withHeader(const QByteArray &name, const QByteArray &value);

    // The status line and headers as they go out, with the blank line.
    QByteArray wireHead() const;
    // The body as it goes out: chunk framing when asked for, cut where asked.
    QByteArray wireBody() const;
};
