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
    QString path;  // as sent, with the "/v1" base
    QString query; // raw query text, without "?"
    QList<QPair<QString, QString>> headers;
    QByteArray body;

    QString header(const QString &name) const; // case-insensitive; "" when absent
    // "METHOD /route": the path without the base, the key of routes and faults.
    QString routeKey() const;
    Json toJson() const;
    // The same for a record file: credentials replaced by their digests.
    Json toRecordJson() const;
};

struct PeerResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    static PeerResponse envelope(qint64 code, const QString &message, const Json &data = nullptr, int status = 200);
    static PeerResponse raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
};

// Per-route faults. Every field that is set applies; `times` limits how many
// requests the fault serves (-1: all).
struct PeerFault
{
    std::optional<int> delayMs;      // answer late (on the process clock)
    bool hang = false;               // never answer
    std::optional<int> resetAfterMs; // drop the connection without an answer
    std::optional<int> status;       // HTTP status of the answer
    std::optional<QByteArray> rawBody; // the body as it is, instead of the route's
    std::optional<qint64> code;      // envelope code / message / data instead of the route's
    std::optional<QString> message;
    std::optional<Json> data;
    int times = -1;

    static PeerFault fromJson(const Json &json);
};

// The local backend of the tests and of ./scripts/run: HTTPS on loopback with
// the generated test certificate, in-memory routes, a record of every request
// and per-route faults. An optional CONNECT proxy on loopback lets the client
// reach it under any host name the certificate covers.
class BackendPeer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<PeerResponse(const PeerRequest &)>;

    struct Options
    {
        QString certFile;
        QString keyFile;
        quint16 port = 0;
        bool proxy = true;
        quint16 proxyPort = 0;
        QString recordFile; // JSON lines, appended
    };

    explicit BackendPeer(QObject *parent = nullptr);
    ~BackendPeer() override;

    bool start(const Options &options);
    // Starts with the generated test certificate on free ports.
    bool startForTests();
    void stop();

    quint16 port() const;
    quint16 proxyPort() const;
    // "https://127.0.0.1:<port>/v1"
    QString baseUrl() const;
    QString errorString() const { return m_error; }

    // Routes are relative to the "/v1" base; "{name}" matches one segment.
    void route(const QString &method, const QString &path, Handler handler);
    void setFault(const QString &routeKey, const PeerFault &fault);
    void clearFaults();
    // {"faults": {"GET /ping": {"delay_ms": 100, ...}}}
    bool loadScenario(const QString &path);
    bool applyScenario(const Json &scenario);

    QList<PeerRequest> requests() const { return m_requests; }
    int count(const QString &routeKey) const;
    QStringList proxiedTargets() const { return m_proxied; }
    void clearRecord();

signals:
    void requestReceived(const PeerRequest &request);

private:
    struct Connection;
    struct Route
    {
        QString method;
        QStringList segments;
        Handler handler;
    };

    void onEncrypted(QSslSocket *socket);
    void onReadable(Connection *c);
    void dispatch(Connection *c, const PeerRequest &request);
    void send(Connection *c, const PeerResponse &response);
    std::optional<PeerResponse> answerFor(const PeerRequest &request);
    void record(const PeerRequest &request);
    void onProxyConnection();
    void installDefaultRoutes();

    QSslServer *m_server = nullptr;
    QTcpServer *m_proxy = nullptr;
    QList<Route> m_routes;
    QHash<QString, PeerFault> m_faults;
    QList<PeerRequest> m_requests;
    QStringList m_proxied;
    QFile *m_recordFile = nullptr;
    QString m_error;
};
