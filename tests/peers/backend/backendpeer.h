#pragma once

#include "json.h"
#include "peerfault.h"
#include "peerfaultscript.h"
#include "peerhostrule.h"
#include "peerrequest.h"
#include "peerresponse.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PeerProxy;
class QFile;
class QSslServer;
class QSslSocket;

// The local backend of the tests and of ./scripts/run: HTTPS on loopback with
// the generated test certificate, in-memory routes (per host or for every
// host), a record of every request with the connection it came on, per-route
// faults and sequences, and bodies that can drip, break off or come chunked.
// A CONNECT proxy on loopback lets the client reach it under any host name the
// certificate covers, and can refuse, reset or black-hole chosen hosts or serve
// them a certificate with the wrong name. Loopback only; a test tool, never
// part of the app.
class BackendPeer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<PeerResponse(const PeerRequest &)>;

    struct Options
    {
        QString certFile;
        QString keyFile;
        // The certificate for hosts with the WrongName rule (none: such hosts
        // are refused).
        QString wrongNameCertFile;
        QString wrongNameKeyFile;
        quint16 port = 0;
        bool proxy = true;
        quint16 proxyPort = 0;
        QString recordFile; // JSON lines, appended, readable by this user only
    };

    // POST https://<kControlHost>/scenario with a scenario's JSON applies it
    // to the running peer.
    static constexpr const char *kControlHost = "peer.lumvaren.test";

    explicit BackendPeer(QObject *parent = nullptr);
    ~BackendPeer() override;

    bool start(const Options &options);
    // Starts with the generated test certificates on free ports.
    bool startForTests();
    void stop();

    quint16 port() const;
    quint16 proxyPort() const;
    // "https://127.0.0.1:<port>/v1"
    QString baseUrl() const;
    QString errorString() const { return m_error; }

    // Routes are relative to the "/v1" base (paths without it stay as they
    // are); "{name}" matches one segment. A route for a host comes before the
    // routes for every host.
    void route(const QString &method, const QString &path, Handler handler);
    void route(const QString &host, const QString &method, const QString &path, Handler handler);
    // A fixed answer: an empty 200 with the fault's fields applied.
    void route(const QString &host, const QString &method, const QString &path, const PeerFault &answer);

    // What the routes answer to `request`, before any fault: none when no
    // route matches.
    std::optional<PeerResponse> answerAsRouted(const PeerRequest &request) { return answerFor(request); }

    // Keys are "METHOD /route" (every host) or "host METHOD /route"; the host's
    // own key wins. A leading "/v1" in the route may be left out.
    void setFault(const QString &key, const PeerFault &fault);
    // One step per request, the last one repeating.
    void setSequence(const QString &key, const QList<PeerFault> &steps);
    void clearFaults();
    void setHostRule(const QString &host, PeerHostRule rule);

    // {"routes": [...], "faults": {...}, "hosts": {...}}: see
    // tests/peers/README.md. Unknown members are refused.
    bool loadScenario(const QString &path);
    bool applyScenario(const Json &scenario);

    QList<PeerRequest> requests() const { return m_requests; }
    // Requests with this key, in either form of setFault.
    int count(const QString &key) const;
    // TLS connections accepted so far.
    quint64 connectionCount() const { return m_connections; }
    // Open connections whose answer the peer holds back on purpose (a
    // delay, drip, hang or stall of a fault, a black-holed or stalled host):
    // a test's fake clock must move for those, and may wait for every other
    // request on its way.
    int answersHeld() const;
    // "host:port" of every CONNECT, blocked ones included.
    QStringList proxiedTargets() const;
    // "METHOD url" of plain HTTP requests the proxy refused.
    QStringList plainHttpRequests() const;
    void clearRecord();

signals:
    void requestReceived(const PeerRequest &request);

private:
    struct Connection;
    struct Route
    {
        QString host; // empty: every host
        QString method;
        QStringList segments;
        Handler handler;
    };
    QSslServer *makeServer(const QString &certFile, const QString &keyFile, quint16 port);
    void onEncrypted(QSslSocket *socket);
    void onReadable(Connection *c);
    void dispatch(Connection *c, PeerRequest request);
    void deliver(Connection *c, const PeerResponse &response, bool resumeAfter);
    void writeAnswer(Connection *c, const PeerResponse &response, bool resumeAfter);
    void finishAnswer(Connection *c, const PeerResponse &response, bool resumeAfter);
    std::optional<PeerResponse> answerFor(const PeerRequest &request);
    std::optional<PeerFault> nextFault(const PeerRequest &request);
    void record(const PeerRequest &request);

    void installDefaultRoutes();

    QSslServer *m_server = nullptr;
    QSslServer *m_wrongNameServer = nullptr;
    PeerProxy *m_proxy = nullptr;
    QList<Route> m_routes;
    QHash<QString, PeerFaultScript> m_scripts;
    QList<PeerRequest> m_requests;
    quint64 m_connections = 0;
    QSet<Connection *> m_open;
    QFile *m_recordFile = nullptr;
    QString m_error;
};
