/*
 * Builds answers and turns them into the bytes that go out. The static makers fill in the fields,
 * and wireHead() and wireBody() then render the two halves separately from those same fields.
 * Neither of them looks at the action, delay, drip or stall settings, which are left to whoever
 * sends the answer.
 */
#include "peerresponse.h"

#include <algorithm>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace

PeerResponse PeerResponse::envelope(qint64 code, const QString &message, const Json &data, int status)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message.toStdString();
    body["data"] = data;
    PeerResponse r;
    r.status = status;
    r.body = JsonText::toBytes(body);
    return r;
}

PeerResponse PeerResponse::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    PeerResponse r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

PeerResponse PeerResponse::redirect(int status, const QString &location)
{
    // The empty content type keeps a Content-Type header out, but the head still says
    // "Content-Length: 0".
    return raw(status, QByteArray(), QByteArray()).withHeader("Location", location.toUtf8());
}

PeerResponse PeerResponse::reset()
{
    PeerResponse r;
    r.action = Action::Reset;
    return r;
}

PeerResponse PeerResponse::hang()
{
    PeerResponse r;
    r.action = Action::Hang;
    return r;
}

// Replaces earlier headers of that name in any letter case and puts the new one last. The
// contentType field is separate and is not touched.
PeerResponse &PeerResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
    return *this;
}

QByteArray PeerResponse::wireHead() const
{
    // A raw head must bring its own blank line, since nothing is added to it.
    if (rawHead)
        return *rawHead;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    // The length is that of the whole body even when cutAt shortens what is sent, so the client
    // can tell that bytes are missing.
    if (chunkBytes)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    return head;
}

QByteArray PeerResponse::wireBody() const
{
    QByteArray out;
    if (!chunkBytes) {
        out = body;
    } else {
        // At least 1, because a step of zero would never end the loop. Ten bytes in chunks of 4 go
        // out as 4, 4 and 2; sizes are written in hex, so a chunk of 16 is announced as "10".
        const qsizetype size = std::max(1, *chunkBytes);
        for (qsizetype at = 0; at < body.size(); at += size) {
            const QByteArray piece = body.mid(at, size);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        out += "0\r\n\r\n";
    }
    // The cut counts framing too, so it may fall inside a chunk size or drop the final "0" chunk.
    // A negative value sends nothing, one past the end sends everything.
    if (cutAt)
        out.truncate(std::clamp<qsizetype>(*cutAt, 0, out.size()));
    return out;
}
