#include "backendpeer.h"

#include "clock.h"
#include "datehelpers.h"
#include "redaction.h"
#include "testpaths.h"

#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPeer, "BackendPeer")

namespace {

constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QString stripBase(const QString &path)
{
    if (path == QLatin1String("/v1"))
        return QStringLiteral("/");
    if (path.startsWith(QLatin1String("/v1/")))
        return path.mid(3);
    return path;
}

} // namespace

// ---- records ---------------------------------------------------------------

QString PeerRequest::header(const QString &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QString();
}

QString PeerRequest::routeKey() const
{
    return method + QLatin1Char(' ') + stripBase(path);
}

Json PeerRequest::toJson() const
{
    Json h = Json::object();
    for (const auto &[k, v] : headers)
        h[k.toStdString()] = v.toStdString();
    Json out = Json::object();
    out["method"] = method.toStdString();
    out["path"] = path.toStdString();
    out["query"] = query.toStdString();
    out["headers"] = h;
    out["body"] = QString::fromUtf8(body).toStdString();
    return out;
}

Json PeerRequest::toRecordJson() const
{
    Json h = Json::object();
    for (const auto &[k, v] : headers)
        h[k.toStdString()] = Redaction::isSecretName(k) ? Redaction::summary(v) : Json(v.toStdString());
    Json out = Json::object();
    out["method"] = method.toStdString();
    out["path"] = path.toStdString();
    out["query"] = Redaction::redactQuery(query).toStdString();
    out["headers"] = h;
    if (body.isEmpty()) {
        out["body"] = "";
    } else if (const std::optional<Json> json = JsonText::parse(body)) {
        const Json redacted = Redaction::redact(*json);
        out["body"] = redacted == *json ? QString::fromUtf8(body).toStdString() : JsonText::toQString(redacted).toStdString();
    } else {
        // Not JSON: nothing tells what it holds.
        out["body"] = Redaction::summary(Json(body.toStdString()));
    }
    return out;
}

PeerResponse PeerResponse::envelope(qint64 code, const QString &message, const Json &data, int status)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message.toStdString();
    body["data"] = data;
    return PeerResponse{status, JsonText::toBytes(body), "application/json"};
}

PeerResponse PeerResponse::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    return PeerResponse{status, body, contentType};
}

PeerFault PeerFault::fromJson(const Json &json)
{
    PeerFault f;
    if (const auto v = JsonRead::optInteger(json, "delay_ms"))
        f.delayMs = static_cast<int>(*v);
    f.hang = JsonRead::optBool(json, "hang").value_or(false);
    if (const auto v = JsonRead::optInteger(json, "reset_after_ms"))
        f.resetAfterMs = static_cast<int>(*v);
    if (const auto v = JsonRead::optInteger(json, "status"))
        f.status = static_cast<int>(*v);
    if (const auto v = JsonRead::optString(json, "raw_body"))
        f.rawBody = v->toUtf8();
    f.code = JsonRead::optInteger(json, "code");
    f.message = JsonRead::optString(json, "message");
    if (json.contains("data"))
        f.data = json.at("data");
    f.times = static_cast<int>(JsonRead::optInteger(json, "times").value_or(-1));
    return f;
}

// ---- server ----------------------------------------------------------------

struct BackendPeer::Connection
{
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    bool waiting = false; // an answer is pending (delay or hang)
};

BackendPeer::BackendPeer(QObject *parent) : QObject(parent)
{
    installDefaultRoutes();
}

BackendPeer::~BackendPeer()
{
    stop();
}

void BackendPeer::installDefaultRoutes()
{
    route(QStringLiteral("GET"), QStringLiteral("/ping"), [](const PeerRequest &) {
        Json data = Json::object();
        data["time"] = DateHelpers::nowUtc().toIsoString().toStdString();
        return PeerResponse::envelope(0, QStringLiteral("pong"), data);
    });
    // Answers with the request as the peer saw it.
    route(QStringLiteral("POST"), QStringLiteral("/echo"), [](const PeerRequest &r) {
        Json data = r.toJson();
        if (const auto body = JsonText::parse(r.body))
            data["json"] = *body;
        return PeerResponse::envelope(0, QStringLiteral("ok"), data);
    });
}

bool BackendPeer::startForTests()
{
    Options o;
    o.certFile = TestPaths::serverCertFile();
    o.keyFile = TestPaths::serverKeyFile();
    return start(o);
}

bool BackendPeer::start(const Options &options)
{
    stop();
    QFile certFile(options.certFile), keyFile(options.keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1 or %2").arg(options.certFile, options.keyFile);
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("bad certificate or key");
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients need no certificate
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(tls);
    m_server->setHandshakeTimeout(10000);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (m_server && m_server->hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
            if (socket)
                onEncrypted(socket);
        }
    });
    if (!m_server->listen(QHostAddress::LocalHost, options.port)) {
        m_error = m_server->errorString();
        stop();
        return false;
    }
    if (options.proxy) {
        m_proxy = new QTcpServer(this);
        connect(m_proxy, &QTcpServer::newConnection, this, &BackendPeer::onProxyConnection);
        if (!m_proxy->listen(QHostAddress::LocalHost, options.proxyPort)) {
            m_error = m_proxy->errorString();
            stop();
            return false;
        }
    }
    if (!options.recordFile.isEmpty()) {
        m_recordFile = new QFile(options.recordFile, this);
        if (!Redaction::openPrivately(*m_recordFile, QIODevice::WriteOnly | QIODevice::Append)) {
            m_error = m_recordFile->errorString();
            stop();
            return false;
        }
    }
    return true;
}

void BackendPeer::stop()
{
    delete m_server;
    m_server = nullptr;
    delete m_proxy;
    m_proxy = nullptr;
    delete m_recordFile;
    m_recordFile = nullptr;
}

quint16 BackendPeer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 BackendPeer::proxyPort() const
{
    return m_proxy ? m_proxy->serverPort() : 0;
}

QString BackendPeer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/v1").arg(port());
}

void BackendPeer::route(const QString &method, const QString &path, Handler handler)
{
    m_routes.prepend({method.toUpper(), path.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

void BackendPeer::setFault(const QString &routeKey, const PeerFault &fault)
{
    m_faults.insert(routeKey, fault);
}

void BackendPeer::clearFaults()
{
    m_faults.clear();
}

bool BackendPeer::loadScenario(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        return false;
    }
    const auto json = JsonText::parse(f.readAll());
    if (!json) {
        m_error = QStringLiteral("%1 is not JSON").arg(path);
        return false;
    }
    return applyScenario(*json);
}

bool BackendPeer::applyScenario(const Json &scenario)
{
    try {
        const auto faults = scenario.find("faults");
        if (faults != scenario.end() && faults->is_object()) {
            for (auto it = faults->begin(); it != faults->end(); ++it)
                setFault(QString::fromStdString(it.key()), PeerFault::fromJson(JsonRead::requireObject(it.value(), QStringLiteral("fault"))));
        }
        return true;
    } catch (const ClientError &e) {
        m_error = e.toString();
        return false;
    }
}

int BackendPeer::count(const QString &routeKey) const
{
    return static_cast<int>(std::count_if(m_requests.cbegin(), m_requests.cend(),
                                          [&](const PeerRequest &r) { return r.routeKey() == routeKey; }));
}

void BackendPeer::clearRecord()
{
    m_requests.clear();
    m_proxied.clear();
}

void BackendPeer::onEncrypted(QSslSocket *socket)
{
    auto *c = new Connection{socket, {}, false};
    connect(socket, &QSslSocket::readyRead, this, [this, c] { onReadable(c); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [c] { delete c; });
    if (socket->bytesAvailable())
        onReadable(c);
}

void BackendPeer::onReadable(Connection *c)
{
    if (!c->socket)
        return;
    c->buffer += c->socket->readAll();
    while (!c->waiting && c->socket) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c->buffer.size() > MaxHeaderBytes)
                c->socket->abort();
            return;
        }
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            send(c, PeerResponse::raw(400, "bad request line"));
            c->socket->disconnectFromHost();
            return;
        }
        PeerRequest request;
        request.method = QString::fromLatin1(requestLine[0]);
        const QUrl target(QString::fromUtf8(requestLine[1]));
        request.path = target.path(QUrl::FullyEncoded);
        request.query = target.query(QUrl::FullyEncoded);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QString name = QString::fromLatin1(line.left(colon).trimmed());
            const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
            request.headers.append({name, value});
            if (name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (length < 0 || length > MaxBodyBytes) {
            send(c, PeerResponse::raw(413, "body too large"));
            c->socket->disconnectFromHost();
            return;
        }
        if (c->buffer.size() < end + 4 + length)
            return; // the body is still coming
        request.body = c->buffer.mid(end + 4, length);
        c->buffer.remove(0, end + 4 + length);
        dispatch(c, request);
    }
}

std::optional<PeerResponse> BackendPeer::answerFor(const PeerRequest &request)
{
    const QStringList segments = stripBase(request.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Route &r : std::as_const(m_routes)) {
        if (r.method != request.method || r.segments.size() != segments.size())
            continue;
        bool match = true;
        for (qsizetype i = 0; i < segments.size() && match; ++i) {
            const QString &want = r.segments[i];
            match = (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) || want == segments[i];
        }
        if (match)
            return r.handler(request);
    }
    return std::nullopt;
}

void BackendPeer::dispatch(Connection *c, const PeerRequest &request)
{
    record(request);
    emit requestReceived(request);

    std::optional<PeerFault> fault;
    const auto it = m_faults.find(request.routeKey());
    if (it != m_faults.end() && it->times != 0) {
        fault = *it;
        if (it->times > 0)
            --it->times;
    }

    PeerResponse response = answerFor(request).value_or(PeerResponse::envelope(404, QStringLiteral("Not Found"), nullptr, 404));
    if (fault) {
        if (fault->code || fault->message || fault->data) {
            Json body = JsonText::parse(response.body).value_or(Json::object());
            if (!body.is_object())
                body = Json::object();
            if (fault->code)
                body["code"] = *fault->code;
            if (fault->message)
                body["message"] = fault->message->toStdString();
            if (fault->data)
                body["data"] = *fault->data;
            response.body = JsonText::toBytes(body);
            response.contentType = "application/json";
        }
        if (fault->rawBody) {
            response.body = *fault->rawBody;
            response.contentType = "text/plain";
        }
        if (fault->status)
            response.status = *fault->status;
    }

    QPointer<QSslSocket> socket = c->socket;
    if (fault && fault->resetAfterMs) {
        c->waiting = true;
        Timer::singleShot(std::chrono::milliseconds(*fault->resetAfterMs), socket, [socket] {
            if (socket)
                socket->abort();
        });
        return;
    }
    if (fault && fault->hang) {
        c->waiting = true; // the connection stays open and silent
        return;
    }
    if (fault && fault->delayMs && *fault->delayMs > 0) {
        c->waiting = true;
        Timer::singleShot(std::chrono::milliseconds(*fault->delayMs), socket, [this, c, socket, response] {
            if (!socket)
                return;
            c->waiting = false;
            send(c, response);
            onReadable(c);
        });
        return;
    }
    send(c, response);
}

void BackendPeer::send(Connection *c, const PeerResponse &response)
{
    if (!c->socket)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    c->socket->write(out);
}

void BackendPeer::record(const PeerRequest &request)
{
    m_requests.append(request);
    if (m_recordFile) {
        m_recordFile->write(JsonText::toBytes(request.toRecordJson()) + '\n');
        m_recordFile->flush();
    }
}

// ---- host mapping: a CONNECT proxy that leads every name to the server ----

void BackendPeer::onProxyConnection()
{
    while (m_proxy && m_proxy->hasPendingConnections()) {
        QTcpSocket *client = m_proxy->nextPendingConnection();
        auto *buffer = new QByteArray;
        connect(client, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            if (client->property("tunnel").isValid())
                return; // piped below
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > MaxHeaderBytes)
                    client->abort();
                return;
            }
            const QList<QByteArray> parts = buffer->left(buffer->indexOf("\r\n")).split(' ');
            if (parts.size() != 3 || parts[0] != "CONNECT" || !m_server) {
                client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            m_proxied << QString::fromLatin1(parts[1]);
            const QByteArray early = buffer->mid(end + 4);
            auto *upstream = new QTcpSocket(client);
            client->setProperty("tunnel", true);
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!early.isEmpty())
                    upstream->write(early);
                if (client->bytesAvailable())
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::disconnected, client, [client] { client->abort(); });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
            connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
            upstream->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        });
    }
}
