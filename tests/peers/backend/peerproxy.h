#pragma once

#include "peerhostrule.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QString>
#include <QStringList>

class QSslServer;
class QTcpServer;

// The host mapping of the local backend: a CONNECT proxy on loopback that
// leads a connection to any host name to the server, or does to it what the
// host's rule says (refuse, reset, black-hole, stall, or lead it to the
// server with the wrong-name certificate). Plain HTTP is never served.
class PeerProxy : public QObject
{
    Q_OBJECT
public:
    explicit PeerProxy(QObject *parent = nullptr);
    ~PeerProxy() override;

    // Listens on loopback (port 0: any free port) and leads connections to
    // `server`, or to `wrongNameServer` (may be null) for hosts with that
    // rule. False, with the reason in `why`, when it cannot listen.
    bool listen(quint16 port, QSslServer *server, QSslServer *wrongNameServer, QString *why);
    // Stops listening; the connections through it end.
    void close();
    quint16 port() const;

    // Rules stay across listen() and close().
    void setHostRule(const QString &host, PeerHostRule rule);
    bool hasRule(PeerHostRule rule) const;
    // Connections held open without an answer (a black-holed CONNECT, a
    // stalled handshake), while the client keeps them.
    int parkedConnections() const;

    // "host:port" of every CONNECT, blocked ones included.
    QStringList proxiedTargets() const { return m_proxied; }
    // "METHOD url" of plain HTTP requests refused.
    QStringList plainHttpRequests() const { return m_plainHttp; }
    void clearRecord();

private:
    void onConnection();
    // Keeps the connection open and silent (its stage swallows what comes).
    void park(QTcpSocket *client);

    QTcpServer *m_listener = nullptr;
    QPointer<QSslServer> m_server;
    QPointer<QSslServer> m_wrongNameServer;
    QHash<QString, PeerHostRule> m_hostRules;
    QStringList m_proxied;
    QStringList m_plainHttp;
    QList<QPointer<QTcpSocket>> m_parked;
};
