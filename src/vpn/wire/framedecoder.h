#pragma once

#include "corewire.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <optional>

namespace CoreWire {

// Splits a byte stream into messages. Feed it whatever the socket delivered
// (part of a frame, several frames); take the complete messages with next().
// The first invalid frame stops it for good: failed() turns true, error()
// says why, and nothing after it is decoded (messages completed before it
// are still handed out).
class FrameDecoder
{
public:
    explicit FrameDecoder(qsizetype maxFrameBytes = MaxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

    void feed(QByteArrayView bytes);
    // The next complete message, in arrival order.
    std::optional<Message> next();
    bool hasNext() const { return !m_ready.empty(); }

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Bytes held while waiting for the rest of a frame.
    qsizetype buffered() const { return m_buffer.size(); }

private:
    void fail(const QString &why);

    qsizetype m_maxFrameBytes;
    QByteArray m_buffer;
    std::deque<Message> m_ready;
    QString m_error;
};

} // namespace CoreWire
