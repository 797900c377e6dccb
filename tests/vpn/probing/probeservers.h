#pragma once

// Loopback servers for probing tests: a plain listener that counts the
// connections it accepted and which are still open, and a TLS server that
// reads the client's hello (server name and ALPN offered) before it relays
// the handshake to a QSslServer with the test certificates, or stays silent.

#include "testpaths.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <optional>

// A loopback port nothing listens on: a server takes it and lets it go.
inline quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// What a TLS ClientHello offered.
struct ClientHello
{
    QString serverName;
    QStringList alpn;
};

// Reads the server name and ALPN extensions of a ClientHello from the start
// of a connection; absent until the first record is complete.
inline std::optional<ClientHello> parseClientHello(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 5 || d[0] != 0x16)
        return std::nullopt;
    const qsizetype recordEnd = 5 + qFromBigEndian<quint16>(d + 3);
    if (n < recordEnd)
        return std::nullopt;
    qsizetype p = 5;
    if (d[p] != 0x01) // ClientHello
        return ClientHello{};
    p += 4 + 2 + 32; // handshake header, version, random
    auto need = [&](qsizetype k) { return p + k <= recordEnd; };
    if (!need(1))
        return ClientHello{};
    p += 1 + d[p]; // session id
    if (!need(2))
        return ClientHello{};
    p += 2 + qFromBigEndian<quint16>(d + p); // cipher suites
    if (!need(1))
        return ClientHello{};
    p += 1 + d[p]; // compression methods
    if (!need(2))
        return ClientHello{};
    const qsizetype extEnd = std::min(recordEnd, p + 2 + qFromBigEndian<quint16>(d + p));
    p += 2;
    ClientHello hello;
    while (p + 4 <= extEnd) {
        const quint16 type = qFromBigEndian<quint16>(d + p);
        const qsizetype len = qFromBigEndian<quint16>(d + p + 2);
        const qsizetype body = p + 4;
        if (body + len > extEnd)
            break;
        if (type == 0 && len >= 5) { // server_name: list length, type, name length, name
            const qsizetype nameLen = qFromBigEndian<quint16>(d + body + 3);
            hello.serverName = QString::fromLatin1(bytes.mid(body + 5, nameLen));
        } else if (type == 16 && len >= 2) { // ALPN: list length, then length-prefixed names
            qsizetype q = body + 2;
            while (q < body + len) {
                const int l = d[q];
                hello.alpn << QString::fromLatin1(bytes.mid(q + 1, l));
                q += 1 + l;
            }
        }
        p = body + len;
    }
    return hello;
}

// A plain TCP listener that accepts and holds every connection.
class HoldingServer : public QObject
{
public:
    explicit HoldingServer(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0,
                           QObject *parent = nullptr)
        : QObject(parent)
    {
        m_server.listen(address, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_sockets << s;
        });
    }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    int accepted() const { return static_cast<int>(m_sockets.size()); }
    int open() const
    {
        int n = 0;
        for (const auto &s : m_sockets) {
            if (s && s->state() == QAbstractSocket::ConnectedState)
                ++n;
        }
        return n;
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// A TLS server on loopback. It records the hello of every connection and
// then either relays the bytes to an in-process QSslServer (certificate of
// the test CA, or the trusted wrong-name one) or says nothing at all.
class TlsProbeServer : public QObject
{
public:
    enum class Mode { Serve, WrongName, Silent };

    explicit TlsProbeServer(Mode mode, QObject *parent = nullptr) : QObject(parent), m_mode(mode)
    {
        const bool wrong = mode == Mode::WrongName;
        QFile certFile(wrong ? TestPaths::wrongNameCertFile() : TestPaths::serverCertFile());
        QFile keyFile(wrong ? TestPaths::wrongNameKeyFile() : TestPaths::serverKeyFile());
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        const auto chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the server does not ask for a client certificate
        tls.setAllowedNextProtocols({QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1")});
        m_backend.setSslConfiguration(tls);
        m_backend.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_backend, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = m_backend.nextPendingConnection())
                s->setParent(this);
        });
        QObject::connect(&m_backend, &QSslServer::sslErrors, this, [](QSslSocket *, const QList<QSslError> &) {});

        m_front.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_front, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_front.nextPendingConnection())
                accept(client);
        });
    }

    quint16 port() const { return m_front.serverPort(); }
    // The hellos seen so far, one per connection that sent one.
    QList<ClientHello> hellos() const { return m_hellos; }
    int accepted() const { return static_cast<int>(m_clients.size()); }
    // Client connections this server still holds open.
    int open() const
    {
        int n = 0;
        for (const auto &c : m_clients) {
            if (c && c->state() == QAbstractSocket::ConnectedState)
                ++n;
        }
        return n;
    }

private:
    void accept(QTcpSocket *client)
    {
        client->setParent(this);
        m_clients << client;
        auto *buffered = new QByteArray;
        QObject::connect(client, &QObject::destroyed, [buffered] { delete buffered; });
        QPointer<QTcpSocket> upstream;
        if (m_mode != Mode::Silent) {
            upstream = new QTcpSocket(client);
            upstream->connectToHost(QHostAddress::LocalHost, m_backend.serverPort());
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] {
                client->write(upstream->readAll());
            });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
        }
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, buffered, helloSeen = false]() mutable {
            const QByteArray data = client->readAll();
            if (!helloSeen) {
                buffered->append(data);
                if (const auto hello = parseClientHello(*buffered)) {
                    helloSeen = true;
                    m_hellos << *hello;
                }
            }
            if (upstream)
                upstream->write(data); // queued until the relay connection is up
        });
    }

    Mode m_mode;
    QTcpServer m_front;
    QSslServer m_backend;
    QList<QPointer<QTcpSocket>> m_clients;
    QList<ClientHello> m_hellos;
};

// Listeners on 127.0.0.1 .. 127.0.0.<count>, all on one port, so that each
// address is a host of its own for the probe pool's keys.
class LoopbackHosts : public QObject
{
public:
    explicit LoopbackHosts(int count, QObject *parent = nullptr) : QObject(parent)
    {
        for (int attempt = 0; attempt < 20 && m_servers.isEmpty(); ++attempt) {
            auto *first = new HoldingServer(QHostAddress(host(1)), 0, this);
            m_port = first->port();
            m_servers << first;
            for (int i = 2; i <= count; ++i) {
                auto *s = new HoldingServer(QHostAddress(host(i)), m_port, this);
                m_servers << s;
                if (!s->isListening()) { // the port is taken on that address: try another
                    qDeleteAll(m_servers);
                    m_servers.clear();
                    break;
                }
            }
        }
    }
    quint16 port() const { return m_port; }
    static QString host(int i) { return QStringLiteral("127.0.0.%1").arg(i); }
    int accepted() const
    {
        int n = 0;
        for (const HoldingServer *s : m_servers)
            n += s->accepted();
        return n;
    }
    int accepted(int i) const { return m_servers.value(i - 1) ? m_servers[i - 1]->accepted() : 0; }
    int open() const
    {
        int n = 0;
        for (const HoldingServer *s : m_servers)
            n += s->open();
        return n;
    }

private:
    QList<HoldingServer *> m_servers;
    quint16 m_port = 0;
};
