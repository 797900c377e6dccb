/*
 * Cuts the bytes given to feed() into length-prefixed frames, parses each complete one and queues
 * its message for next(). An unfinished frame waits in the buffer for a later feed(). The first
 * bad frame sets an error that turns later feeds into no-ops, while the queue stays readable.
 */
#include "framedecoder.h"

#include <QtEndian>

namespace CoreWire {

void FrameDecoder::fail(const QString &why)
{
    // failed() tests this text for emptiness, so `why` must not be empty.
    m_error = why;
    m_buffer.clear();
    m_buffer.squeeze();
}

void FrameDecoder::feed(QByteArrayView bytes)
{
    if (failed() || bytes.isEmpty())
        return;
    m_buffer.append(bytes);
    qsizetype pos = 0;
    while (m_buffer.size() - pos >= HeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + pos);
        // Refused on the header alone: the body is never waited for or held.
        if (static_cast<quint64>(length) > static_cast<quint64>(m_maxFrameBytes)) {
            fail(QStringLiteral("frame of %1 bytes is over the limit of %2").arg(length).arg(m_maxFrameBytes));
            return;
        }
        if (m_buffer.size() - pos - HeaderBytes < static_cast<qsizetype>(length))
            break;
        const QByteArrayView body(m_buffer.constData() + pos + HeaderBytes, length);
        pos += HeaderBytes + length;
        QString why;
        std::optional<Json> object = parseBody(body, &why);
        if (!object) {
            fail(QStringLiteral("bad frame: %1").arg(why));
            return;
        }
        std::optional<Message> message = Message::fromJson(std::move(*object), &why);
        if (!message) {
            fail(QStringLiteral("bad message: %1").arg(why));
            return;
        }
        m_ready.push_back(std::move(*message));
    }
    // Consumed frames are removed once, after the loop: `body` points into the buffer, which must
    // not change while a frame is parsed.
    m_buffer.remove(0, pos);
}

std::optional<Message> FrameDecoder::next()
{
    if (m_ready.empty())
        return std::nullopt;
    Message m = std::move(m_ready.front());
    m_ready.pop_front();
    return m;
}

} // namespace CoreWire
