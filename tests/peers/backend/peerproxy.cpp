/*
 * Accepts CONNECT requests on loopback, records each target and treats the connection as the rule
 * for its host says. Served hosts are tunnelled to one of two local TLS servers, whichever name
 * was asked for; the others are refused, dropped or left waiting. Each connection carries a small
 * stage that decides what its next bytes mean. The sockets hang below the listener, so close()
 * ends them together.
 */
#include "peerproxy.h"

#include "peerpaths.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// A CONNECT request longer than this is cut off.
constexpr qsizetype kMaxConnectBytes = 64 * 1024;

} // namespace

PeerProxy::PeerProxy(QObject *parent) : QObject(parent) {}

PeerProxy::~PeerProxy()
{
    close();
}

bool PeerProxy::listen(quint16 port, QSslServer *server, QSslServer *wrongNameServer, QString *why)
{
    // Lets listen() be called again: the old listener and its connections go first.
    close();
    m_server = server;
    m_wrongNameServer = wrongNameServer;
    m_listener = new QTcpServer(this);
    connect(m_listener, &QTcpServer::newConnection, this, &PeerProxy::onConnection);
    if (!m_listener->listen(QHostAddress::LocalHost, port)) {
        // The error text has to be copied before close() deletes the listener it comes from.
        if (why)
            *why = m_listener->errorString();
        close();
        return false;
    }
    return true;
}

void PeerProxy::close()
{
    // The connections through it are children of the listener and go with it.
    delete m_listener;
    m_listener = nullptr;
}

quint16 PeerProxy::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void PeerProxy::setHostRule(const QString &host, PeerHostRule rule)
{
    // Lookups use the lower-case name without a port, so `host` must come without one. Setting a
    // host again replaces its rule.
    m_hostRules.insert(host.toLower(), rule);
}

bool PeerProxy::hasRule(PeerHostRule rule) const
{
    return std::find(m_hostRules.cbegin(), m_hostRules.cend(), rule) != m_hostRules.cend();
}

int PeerProxy::parkedConnections() const
{
    return int(std::count_if(m_parked.cbegin(), m_parked.cend(), [](const QPointer<QTcpSocket> &socket) {
        // The pointer turns null once a socket is deleted, but a closed one lives on until its
        // deferred deletion, hence the check of its state too.
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void PeerProxy::clearRecord()
{
    m_proxied.clear();
    m_plainHttp.clear();
}

void PeerProxy::park(QTcpSocket *client)
{
    // Drops the entries of deleted sockets, so the list does not grow with every parked
    // connection.
    m_parked.removeIf([](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
    m_parked.append(client);
}

void PeerProxy::onConnection()
{
    // A connection starts in Request. It moves to Tunnel when it is led to a server, to
    // ResetOnData when the next byte shall drop it, and to Swallow when its further bytes are read
    // and thrown away.
    enum class Stage { Request, Tunnel, Swallow, ResetOnData };
    struct Client
    {
        Stage stage = Stage::Request;
        QByteArray buffer;
        QPointer<QTcpSocket> upstream;
    };
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *client = m_listener->nextPendingConnection();
        auto *state = new Client;
        // The state belongs to the socket's lifetime: the handlers below use it until the socket
        // is destroyed.
        connect(client, &QObject::destroyed, this, [state] { delete state; });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, state] {
            switch (state->stage) {
            case Stage::Tunnel:
                if (state->upstream && state->upstream->state() == QAbstractSocket::ConnectedState)
                    state->upstream->write(client->readAll());
                return; // otherwise sent once the upstream connects
            case Stage::Swallow:
                client->readAll();
                return;
            case Stage::ResetOnData:
                client->abort();
                return;
            case Stage::Request:
                break;
            }
            state->buffer += client->readAll();
            const qsizetype end = state->buffer.indexOf("\r\n\r\n");
            // The head may arrive in pieces, so it is collected until its blank line. Without one,
            // the connection is dropped once more than 64 KiB have come in.
            if (end < 0) {
                if (state->buffer.size() > kMaxConnectBytes)
                    client->abort();
                return;
            }
            const QList<QByteArray> parts = state->buffer.left(state->buffer.indexOf("\r\n")).split(' ');
            state->stage = Stage::Swallow; // until a rule below says otherwise
            if (parts.size() != 3 || !m_server) {
                client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            if (parts[0] != "CONNECT") {
                // Plain HTTP (a client that followed an http:// link) is
                // never served; the attempt is kept for the test to see.
                m_plainHttp << QString::fromLatin1(parts[0] + ' ' + parts[1]);
                // The length 26 counts the text with its newline; change both together.
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: 26\r\n"
                              "Connection: close\r\n\r\nplain HTTP is not served.\n");
                client->disconnectFromHost();
                return;
            }
            const QString target = QString::fromLatin1(parts[1]);
            // Recorded before the rule is looked up, because most rules return early.
            m_proxied << target;
            // Bytes sent right behind the head, such as a TLS greeting that did not wait for the
            // answer. The 4 skips the blank line.
            const QByteArray early = state->buffer.mid(end + 4);
            state->buffer.clear();
            const PeerHostRule rule = m_hostRules.value(PeerPaths::hostOnly(target), PeerHostRule::Serve);
            switch (rule) {
            case PeerHostRule::Refuse:
                client->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            case PeerHostRule::UnknownHost:
                client->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            case PeerHostRule::BlackHole:
                // The stage stays Swallow for both parked rules: the client's bytes are read, but
                // nothing more is answered.
                park(client);
                return;
            case PeerHostRule::StallHandshake:
                park(client);
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                return;
            case PeerHostRule::Reset:
                state->stage = Stage::ResetOnData;
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                // Bytes already taken out of the socket would not trigger the ResetOnData stage,
                // so they drop the connection here.
                if (!early.isEmpty())
                    client->abort();
                return;
            case PeerHostRule::Serve:
            case PeerHostRule::WrongName:
                break;
            }
            QSslServer *server = rule == PeerHostRule::WrongName ? m_wrongNameServer : m_server;
            // Only the server for wrong names can be missing at this point; a missing main server
            // was answered with 400 above.
            if (!server) {
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            auto *upstream = new QTcpSocket(client);
            state->upstream = upstream;
            state->stage = Stage::Tunnel;
            // The 200 waits for the upstream connection. Bytes that arrive meanwhile stay unread
            // in the client's socket, so the ones set aside earlier go first and the unread ones
            // follow, keeping the stream in order.
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!early.isEmpty())
                    upstream->write(early);
                if (client->bytesAvailable())
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            // The server's close reaches the client after what it sent.
            const auto closeClient = [client, upstream] {
                // Both signals below can fire for the same close; the second call finds the client
                // no longer connected and does nothing.
                if (client->state() != QAbstractSocket::ConnectedState)
                    return;
                client->write(upstream->readAll());
                client->disconnectFromHost();
            };
            connect(upstream, &QTcpSocket::disconnected, client, closeClient);
            // Needed beside disconnected, which is not emitted when the connection attempt itself
            // fails.
            connect(upstream, &QTcpSocket::errorOccurred, client, closeClient);
            // Aborting can emit disconnected on the upstream in turn, where the state check in
            // closeClient ends the loop.
            connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
            // The requested name is not resolved; the connection goes to the chosen server's port
            // on loopback.
            upstream->connectToHost(QHostAddress::LocalHost, server->serverPort());
        });
    }
}

#include "moc_peerproxy.cpp"
