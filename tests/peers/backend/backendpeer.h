#pragma once

#include "json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QSslServer;
class QSslSocket;
class QTcpServer;
class QTcpSocket;
class QFile;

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

    static PeerResponse envelope(qint64 code, const QString &message, const Json &data = nullptr, int status = 200);
    static PeerResponse raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static PeerResponse redirect(int status, const QString &location);
    static PeerResponse reset();
    static PeerResponse hang();
    PeerResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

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

// What the host mapping does with a connection to a named host.
enum class PeerHostRule {
    Serve,          // lead it to the server
    WrongName,      // lead it to a server whose certificate names another host
    Refuse,         // answer the CONNECT with 503: the client sees a refused connection
    UnknownHost,    // answer the CONNECT with 404: the client sees an unknown host
    Reset,          // accept the CONNECT, then drop the connection at the first TLS byte
    BlackHole,      // never answer the CONNECT (a connection that times out)
    StallHandshake, // accept the CONNECT, then never answer the TLS handshake
};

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
    // "host:port" of every CONNECT, blocked ones included.
    QStringList proxiedTargets() const { return m_proxied; }
    // "METHOD url" of plain HTTP requests the proxy refused.
    QStringList plainHttpRequests() const { return m_plainHttp; }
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
    struct Script
    {
        QList<PeerFault> steps;
        bool sequence = false;
        qsizetype next = 0;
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
    void onProxyConnection();

    void installDefaultRoutes();

    QSslServer *m_server = nullptr;
    QSslServer *m_wrongNameServer = nullptr;
    QTcpServer *m_proxy = nullptr;
    QList<Route> m_routes;
    QHash<QString, Script> m_scripts;
    QHash<QString, PeerHostRule> m_hostRules;
    QList<PeerRequest> m_requests;
    QStringList m_proxied;
    QStringList m_plainHttp;
    quint64 m_connections = 0;
    QFile *m_recordFile = nullptr;
    QString m_error;
};
