#include "backendpeer.h"

#include "bootstraproute.h"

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

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcPeer, "BackendPeer")

namespace {

constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;
constexpr int DefaultChunkBytes = 1024;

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

QString stripBase(const QString &path)
{
    if (path == QLatin1String("/v1"))
        return QStringLiteral("/");
    if (path.startsWith(QLatin1String("/v1/")))
        return path.mid(3);
    return path;
}

// "Host" or CONNECT target without its port, in lower case.
QString hostOnly(QString hostPort)
{
    hostPort = hostPort.trimmed().toLower();
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype end = hostPort.indexOf(QLatin1Char(']'));
        return end > 0 ? hostPort.mid(1, end - 1) : hostPort;
    }
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? hostPort.left(colon) : hostPort;
}

[[noreturn]] void refuse(const QString &why)
{
    throw ClientError(ClientError::Kind::Format, why);
}

void onlyMembers(const Json &object, std::initializer_list<const char *> names, const QString &where)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char *name : names)
            known = known || it.key() == name;
        if (!known)
            refuse(QStringLiteral("%1: unknown member \"%2\"").arg(where, QString::fromStdString(it.key())));
    }
}

int readCount(const Json &json, const char *key, qint64 minimum)
{
    const auto v = JsonRead::optInteger(json, key);
    if (!v)
        return -1;
    if (*v < minimum || *v > std::numeric_limits<int>::max())
        refuse(QStringLiteral("\"%1\" is out of range").arg(QString::fromLatin1(key)));
    return static_cast<int>(*v);
}

// The wire form of a body: chunk framing when asked for.
QByteArray wireBody(const PeerResponse &r)
{
    if (!r.chunkBytes)
        return r.body;
    const qsizetype size = std::max(1, *r.chunkBytes);
    QByteArray out;
    for (qsizetype at = 0; at < r.body.size(); at += size) {
        const QByteArray piece = r.body.mid(at, size);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::optional<PeerHostRule> hostRuleFromName(const QString &name)
{
    static const QHash<QString, PeerHostRule> rules{
        {QStringLiteral("serve"), PeerHostRule::Serve},
        {QStringLiteral("wrong_name"), PeerHostRule::WrongName},
        {QStringLiteral("refuse"), PeerHostRule::Refuse},
        {QStringLiteral("unknown_host"), PeerHostRule::UnknownHost},
        {QStringLiteral("reset"), PeerHostRule::Reset},
        {QStringLiteral("blackhole"), PeerHostRule::BlackHole},
        {QStringLiteral("stall_handshake"), PeerHostRule::StallHandshake},
    };
    const auto it = rules.constFind(name);
    return it == rules.cend() ? std::nullopt : std::optional<PeerHostRule>(*it);
}

// "METHOD /path" or "host METHOD /path", normalised (the path without the
// API base); empty when malformed.
QString normalisedKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[1].startsWith(QLatin1Char('/')))
        return parts[0].toUpper() + QLatin1Char(' ') + stripBase(parts[1]);
    if (parts.size() == 3 && parts[2].startsWith(QLatin1Char('/')))
        return parts[0].toLower() + QLatin1Char(' ') + parts[1].toUpper() + QLatin1Char(' ') + stripBase(parts[2]);
    return QString();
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
    out["host"] = host.toStdString();
    out["path"] = path.toStdString();
    out["query"] = query.toStdString();
    out["headers"] = h;
    out["body"] = QString::fromUtf8(body).toStdString();
    out["connection"] = connection;
    return out;
}

Json PeerRequest::toRecordJson() const
{
    Json h = Json::object();
    for (const auto &[k, v] : headers)
        h[k.toStdString()] = Redaction::isSecretName(k) ? Redaction::summary(v) : Json(v.toStdString());
    Json out = Json::object();
    out["method"] = method.toStdString();
    out["host"] = host.toStdString();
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
    out["connection"] = connection;
    return out;
}

// ---- answers -----------------------------------------------------------------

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

PeerResponse &PeerResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
    return *this;
}

PeerFault PeerFault::ofStatus(int status)
{
    PeerFault f;
    f.status = status;
    return f;
}

PeerFault PeerFault::reset()
{
    PeerFault f;
    f.resetAfterMs = 0;
    return f;
}

PeerFault PeerFault::hanging()
{
    PeerFault f;
    f.hang = true;
    return f;
}

PeerFault PeerFault::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("an answer"));
    onlyMembers(json,
                {"status", "body", "raw_body", "json", "content_type", "headers", "location", "code", "message", "data",
                 "delay_ms", "hang", "reset", "reset_after_ms", "drip", "chunked", "truncate_at", "stall_at", "close",
                 "times"},
                QStringLiteral("answer"));
    PeerFault f;
    if (const int v = readCount(json, "delay_ms", 0); v >= 0)
        f.delayMs = v;
    f.hang = JsonRead::optBool(json, "hang").value_or(false);
    if (JsonRead::optBool(json, "reset").value_or(false))
        f.resetAfterMs = 0;
    if (const int v = readCount(json, "reset_after_ms", 0); v >= 0)
        f.resetAfterMs = v;
    if (const int v = readCount(json, "status", 100); v >= 0) {
        if (v > 999)
            refuse(QStringLiteral("\"status\" is out of range"));
        f.status = v;
    }
    if (const auto v = JsonRead::optString(json, "raw_body"))
        f.rawBody = v->toUtf8();
    if (const auto v = JsonRead::optString(json, "body"))
        f.rawBody = v->toUtf8();
    if (json.contains("json")) {
        f.rawBody = JsonText::toBytes(json.at("json"));
        f.contentType = "application/json";
    }
    if (const auto v = JsonRead::optString(json, "content_type"))
        f.contentType = v->toUtf8();
    if (json.contains("headers")) {
        const Json &headers = JsonRead::requireObject(json.at("headers"), QStringLiteral("\"headers\""));
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (!it.value().is_string())
                refuse(QStringLiteral("headers: \"%1\" must be a text").arg(QString::fromStdString(it.key())));
            f.headers.append({QByteArray::fromStdString(it.key()), QByteArray::fromStdString(it.value().get<std::string>())});
        }
    }
    if (const auto v = JsonRead::optString(json, "location")) {
        f.headers.append({"Location", v->toUtf8()});
        if (!f.status)
            f.status = 302;
    }
    f.code = JsonRead::optInteger(json, "code");
    f.message = JsonRead::optString(json, "message");
    if (json.contains("data"))
        f.data = json.at("data");
    if (json.contains("drip")) {
        const Json &drip = JsonRead::requireObject(json.at("drip"), QStringLiteral("\"drip\""));
        onlyMembers(drip, {"bytes", "every_ms"}, QStringLiteral("drip"));
        PeerDrip d;
        if (const int v = readCount(drip, "bytes", 1); v >= 0)
            d.bytes = v;
        if (const int v = readCount(drip, "every_ms", 0); v >= 0)
            d.every = std::chrono::milliseconds(v);
        f.drip = d;
    }
    if (json.contains("chunked")) {
        if (json.at("chunked").is_boolean())
            f.chunkBytes = json.at("chunked").get<bool>() ? std::optional<int>(DefaultChunkBytes) : std::nullopt;
        else
            f.chunkBytes = readCount(json, "chunked", 1);
    }
    if (const int v = readCount(json, "truncate_at", 0); v >= 0)
        f.truncateAt = v;
    if (const int v = readCount(json, "stall_at", 0); v >= 0)
        f.stallAt = v;
    f.close = JsonRead::optBool(json, "close").value_or(false);
    f.times = readCount(json, "times", 0);
    return f;
}

PeerFault PeerFault::stepFromJson(const Json &json)
{
    if (json.is_string()) {
        const std::string &word = json.get_ref<const std::string &>();
        if (word == "reset")
            return reset();
        if (word == "hang")
            return hanging();
        refuse(QStringLiteral("unknown step \"%1\"").arg(QString::fromStdString(word)));
    }
    if (json.is_number_integer()) {
        const auto status = json.get<qint64>();
        if (status < 100 || status > 999)
            refuse(QStringLiteral("step status %1 is out of range").arg(status));
        return ofStatus(static_cast<int>(status));
    }
    return fromJson(json);
}

void PeerFault::applyTo(PeerResponse &response) const
{
    if (code || message || data) {
        Json body = JsonText::parse(response.body).value_or(Json::object());
        if (!body.is_object())
            body = Json::object();
        if (code)
            body["code"] = *code;
        if (message)
            body["message"] = message->toStdString();
        if (data)
            body["data"] = *data;
        response.body = JsonText::toBytes(body);
        response.contentType = "application/json";
    }
    if (rawBody) {
        response.body = *rawBody;
        response.contentType = "text/plain";
    }
    if (contentType)
        response.contentType = *contentType;
    for (const auto &[name, value] : headers)
        response.withHeader(name, value);
    if (status)
        response.status = *status;
    if (delayMs)
        response.delay = std::chrono::milliseconds(*delayMs);
    if (resetAfterMs) {
        response.action = PeerResponse::Action::Reset;
        response.delay = std::chrono::milliseconds(*resetAfterMs);
    }
    if (hang)
        response.action = PeerResponse::Action::Hang;
    if (drip)
        response.drip = drip;
    if (chunkBytes)
        response.chunkBytes = chunkBytes;
    if (truncateAt) {
        response.cutAt = truncateAt;
        response.stallAfterCut = false;
    }
    if (stallAt) {
        response.cutAt = stallAt;
        response.stallAfterCut = true;
    }
    if (close)
        response.close = true;
}

// ---- server ----------------------------------------------------------------

struct BackendPeer::Connection
{
    quint64 id = 0;
    int requests = 0;
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    bool waiting = false; // an answer is still going out (delay, drip, hang)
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
    installBootstrapRoutes(*this);
}

bool BackendPeer::startForTests()
{
    Options o;
    o.certFile = TestPaths::serverCertFile();
    o.keyFile = TestPaths::serverKeyFile();
    o.wrongNameCertFile = TestPaths::wrongNameCertFile();
    o.wrongNameKeyFile = TestPaths::wrongNameKeyFile();
    return start(o);
}

QSslServer *BackendPeer::makeServer(const QString &certPath, const QString &keyPath, quint16 port)
{
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1 or %2").arg(certPath, keyPath);
        return nullptr;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("bad certificate or key in %1").arg(certPath);
        return nullptr;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients need no certificate
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(10000);
    connect(server, &QSslServer::pendingConnectionAvailable, this, [this, server] {
        while (server->hasPendingConnections()) {
            if (auto *socket = qobject_cast<QSslSocket *>(server->nextPendingConnection()))
                onEncrypted(socket);
        }
    });
    if (!server->listen(QHostAddress::LocalHost, port)) {
        m_error = server->errorString();
        delete server;
        return nullptr;
    }
    return server;
}

bool BackendPeer::start(const Options &options)
{
    stop();
    m_server = makeServer(options.certFile, options.keyFile, options.port);
    if (!m_server)
        return false;
    if (!options.wrongNameCertFile.isEmpty()) {
        m_wrongNameServer = makeServer(options.wrongNameCertFile, options.wrongNameKeyFile, 0);
        if (!m_wrongNameServer) {
            stop();
            return false;
        }
    } else if (std::find(m_hostRules.cbegin(), m_hostRules.cend(), PeerHostRule::WrongName) != m_hostRules.cend()) {
        m_error = QStringLiteral("a host is to get the wrong-name certificate, but none was given");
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
    // The accepted sockets are children of their server and go with it.
    delete m_server;
    m_server = nullptr;
    delete m_wrongNameServer;
    m_wrongNameServer = nullptr;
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
    route(QString(), method, path, std::move(handler));
}

void BackendPeer::route(const QString &host, const QString &method, const QString &path, Handler handler)
{
    m_routes.prepend({host.toLower(), method.toUpper(), stripBase(path).split(QLatin1Char('/'), Qt::SkipEmptyParts),
                      std::move(handler)});
}

void BackendPeer::route(const QString &host, const QString &method, const QString &path, const PeerFault &answer)
{
    route(host, method, path, [answer](const PeerRequest &) {
        PeerResponse r = PeerResponse::raw(200, QByteArray(), QByteArray());
        answer.applyTo(r);
        return r;
    });
}

void BackendPeer::setFault(const QString &key, const PeerFault &fault)
{
    m_scripts.insert(normalisedKey(key), Script{{fault}, false, 0});
}

void BackendPeer::setSequence(const QString &key, const QList<PeerFault> &steps)
{
    if (!steps.isEmpty())
        m_scripts.insert(normalisedKey(key), Script{steps, true, 0});
}

void BackendPeer::clearFaults()
{
    m_scripts.clear();
}

void BackendPeer::setHostRule(const QString &host, PeerHostRule rule)
{
    m_hostRules.insert(host.toLower(), rule);
}

bool BackendPeer::loadScenario(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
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
    // Read whole before anything is applied: a mistake leaves the peer as
    // it was.
    struct Static
    {
        QString host, method, path;
        PeerFault answer;
    };
    QList<Static> routes;
    QList<QPair<QString, Script>> scripts;
    QList<QPair<QString, PeerHostRule>> rules;
    try {
        JsonRead::requireObject(scenario, QStringLiteral("a scenario"));
        onlyMembers(scenario, {"routes", "faults", "hosts"}, QStringLiteral("scenario"));
        if (const auto it = scenario.find("routes"); it != scenario.end()) {
            if (!it->is_array())
                refuse(QStringLiteral("\"routes\" must be a list"));
            for (const Json &entry : *it) {
                JsonRead::requireObject(entry, QStringLiteral("a route"));
                Json answer = entry;
                Static s;
                s.host = JsonRead::string(entry, "host").toLower();
                s.method = JsonRead::string(entry, "method", QStringLiteral("GET")).toUpper();
                s.path = JsonRead::string(entry, "path");
                if (!s.path.startsWith(QLatin1Char('/')))
                    refuse(QStringLiteral("a route needs a \"path\" that begins with /"));
                for (const char *key : {"host", "method", "path"})
                    answer.erase(key);
                s.answer = PeerFault::fromJson(answer);
                routes << s;
            }
        }
        if (const auto it = scenario.find("faults"); it != scenario.end()) {
            JsonRead::requireObject(*it, QStringLiteral("\"faults\""));
            for (auto f = it->begin(); f != it->end(); ++f) {
                const QString key = normalisedKey(QString::fromStdString(f.key()));
                if (key.isEmpty())
                    refuse(QStringLiteral("faults: \"%1\" is not \"[host] METHOD /path\"").arg(QString::fromStdString(f.key())));
                Script script;
                if (f.value().is_array()) {
                    if (f.value().empty())
                        refuse(QStringLiteral("faults: \"%1\" has an empty sequence").arg(key));
                    script.sequence = true;
                    for (const Json &step : f.value())
                        script.steps << PeerFault::stepFromJson(step);
                } else {
                    script.steps << PeerFault::fromJson(f.value());
                }
                scripts.append({key, script});
            }
        }
        if (const auto it = scenario.find("hosts"); it != scenario.end()) {
            JsonRead::requireObject(*it, QStringLiteral("\"hosts\""));
            for (auto h = it->begin(); h != it->end(); ++h) {
                const auto rule = h.value().is_string()
                                      ? hostRuleFromName(QString::fromStdString(h.value().get<std::string>()))
                                      : std::nullopt;
                if (!rule)
                    refuse(QStringLiteral("hosts: \"%1\" has no known rule").arg(QString::fromStdString(h.key())));
                rules.append({QString::fromStdString(h.key()), *rule});
            }
        }
    } catch (const ClientError &e) {
        m_error = e.toString();
        return false;
    } catch (const Json::exception &e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    for (const Static &s : std::as_const(routes))
        route(s.host, s.method, s.path, s.answer);
    for (const auto &[key, script] : std::as_const(scripts))
        m_scripts.insert(key, script);
    for (const auto &[host, rule] : std::as_const(rules))
        setHostRule(host, rule);
    return true;
}

int BackendPeer::count(const QString &key) const
{
    const QString wanted = normalisedKey(key);
    return static_cast<int>(std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const PeerRequest &r) {
        return r.routeKey() == wanted || r.hostRouteKey() == wanted;
    }));
}

void BackendPeer::clearRecord()
{
    m_requests.clear();
    m_proxied.clear();
    m_plainHttp.clear();
}

void BackendPeer::onEncrypted(QSslSocket *socket)
{
    auto *c = new Connection;
    c->id = ++m_connections;
    c->socket = socket;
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
    while (!c->waiting && c->socket && c->socket->state() == QAbstractSocket::ConnectedState) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c->buffer.size() > MaxHeaderBytes)
                c->socket->abort();
            return;
        }
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            PeerResponse bad = PeerResponse::raw(400, "bad request line");
            bad.close = true;
            deliver(c, bad, false);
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
            else if (name.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0)
                request.host = hostOnly(value);
        }
        if (length < 0 || length > MaxBodyBytes) {
            PeerResponse tooLarge = PeerResponse::raw(413, "body too large");
            tooLarge.close = true;
            deliver(c, tooLarge, false);
            return;
        }
        if (c->buffer.size() < end + 4 + length)
            return; // the body is still coming
        request.body = c->buffer.mid(end + 4, length);
        c->buffer.remove(0, end + 4 + length);
        dispatch(c, std::move(request));
    }
}

std::optional<PeerResponse> BackendPeer::answerFor(const PeerRequest &request)
{
    const QStringList segments = stripBase(request.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto matches = [&](const Route &r) {
        if (r.method != request.method || r.segments.size() != segments.size())
            return false;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QString &want = r.segments[i];
            if (!(want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) && want != segments[i])
                return false;
        }
        return true;
    };
    for (const bool ownHost : {true, false}) {
        for (const Route &r : std::as_const(m_routes)) {
            if ((ownHost ? r.host == request.host : r.host.isEmpty()) && matches(r))
                return r.handler(request);
        }
    }
    return std::nullopt;
}

std::optional<PeerFault> BackendPeer::nextFault(const PeerRequest &request)
{
    for (const QString &key : {request.hostRouteKey(), request.routeKey()}) {
        const auto it = m_scripts.find(key);
        if (it == m_scripts.end())
            continue;
        Script &script = *it;
        if (script.sequence) {
            const PeerFault step = script.steps.at(std::min(script.next, script.steps.size() - 1));
            ++script.next;
            return step;
        }
        PeerFault &fault = script.steps.first();
        if (fault.times == 0)
            continue;
        if (fault.times > 0)
            --fault.times;
        return fault;
    }
    return std::nullopt;
}

void BackendPeer::dispatch(Connection *c, PeerRequest request)
{
    request.connection = c->id;
    request.indexOnConnection = ++c->requests;
    record(request);
    emit requestReceived(request);

    const std::optional<PeerFault> fault = nextFault(request);
    PeerResponse response = answerFor(request).value_or(PeerResponse::envelope(404, QStringLiteral("Not Found"), nullptr, 404));
    if (fault)
        fault->applyTo(response);
    deliver(c, response, false);
}

// Sends an answer the way it asks to be sent. `resumeAfter`: the answer went
// out later than its request was read, so requests that came meanwhile are
// read once it is done.
void BackendPeer::deliver(Connection *c, const PeerResponse &response, bool resumeAfter)
{
    const QPointer<QSslSocket> socket = c->socket;
    if (!socket)
        return;
    switch (response.action) {
    case PeerResponse::Action::Hang:
        c->waiting = true;
        return;
    case PeerResponse::Action::Reset:
        c->waiting = true;
        if (response.delay.count() <= 0) {
            socket->abort();
            return;
        }
        Timer::singleShot(response.delay, socket, [socket] {
            if (socket)
                socket->abort();
        });
        return;
    case PeerResponse::Action::Answer:
        break;
    }
    if (response.delay.count() > 0) {
        c->waiting = true;
        PeerResponse now = response;
        now.delay = std::chrono::milliseconds(0);
        Timer::singleShot(response.delay, socket, [this, c, socket, now] {
            if (socket)
                writeAnswer(c, now, true);
        });
        return;
    }
    writeAnswer(c, response, resumeAfter);
}

void BackendPeer::writeAnswer(Connection *c, const PeerResponse &response, bool resumeAfter)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.chunkBytes)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += response.close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";

    QByteArray body = wireBody(response);
    if (response.cutAt)
        body.truncate(std::clamp<qsizetype>(*response.cutAt, 0, body.size()));
    c->socket->write(head);

    if (!response.drip || body.isEmpty()) {
        c->socket->write(body);
        finishAnswer(c, response, resumeAfter);
        return;
    }
    c->waiting = true;
    auto *drip = new Timer(c->socket);
    auto sent = std::make_shared<qsizetype>(0);
    const qsizetype piece = std::max(1, response.drip->bytes);
    connect(drip, &Timer::timeout, this, [this, c, drip, sent, body, piece, response] {
        if (!c->socket)
            return;
        c->socket->write(body.mid(*sent, piece));
        *sent += piece;
        if (*sent < body.size())
            return;
        drip->stop();
        drip->deleteLater();
        finishAnswer(c, response, true);
    });
    drip->start(response.drip->every);
}

void BackendPeer::finishAnswer(Connection *c, const PeerResponse &response, bool resumeAfter)
{
    if (response.cutAt && response.stallAfterCut) {
        c->waiting = true; // silent from here on
        return;
    }
    if (response.cutAt || response.close) {
        c->waiting = true;
        c->socket->disconnectFromHost();
        return;
    }
    c->waiting = false;
    if (resumeAfter)
        onReadable(c);
}

void BackendPeer::record(const PeerRequest &request)
{
    m_requests.append(request);
    if (m_recordFile) {
        m_recordFile->write(JsonText::toBytes(request.toRecordJson()) + '\n');
        m_recordFile->flush();
    }
}

// ---- host mapping: a CONNECT proxy that leads names to the server ----------

void BackendPeer::onProxyConnection()
{
    enum class Stage { Request, Tunnel, Swallow, ResetOnData };
    struct Client
    {
        Stage stage = Stage::Request;
        QByteArray buffer;
        QPointer<QTcpSocket> upstream;
    };
    while (m_proxy && m_proxy->hasPendingConnections()) {
        QTcpSocket *client = m_proxy->nextPendingConnection();
        auto *state = new Client;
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
            if (end < 0) {
                if (state->buffer.size() > MaxHeaderBytes)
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
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: 26\r\n"
                              "Connection: close\r\n\r\nplain HTTP is not served.\n");
                client->disconnectFromHost();
                return;
            }
            const QString target = QString::fromLatin1(parts[1]);
            m_proxied << target;
            const QByteArray early = state->buffer.mid(end + 4);
            state->buffer.clear();
            const PeerHostRule rule = m_hostRules.value(hostOnly(target), PeerHostRule::Serve);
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
                state->stage = Stage::Swallow;
                return;
            case PeerHostRule::StallHandshake:
                state->stage = Stage::Swallow;
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                return;
            case PeerHostRule::Reset:
                state->stage = Stage::ResetOnData;
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!early.isEmpty())
                    client->abort();
                return;
            case PeerHostRule::Serve:
            case PeerHostRule::WrongName:
                break;
            }
            QSslServer *server = rule == PeerHostRule::WrongName ? m_wrongNameServer : m_server;
            if (!server) {
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            auto *upstream = new QTcpSocket(client);
            state->upstream = upstream;
            state->stage = Stage::Tunnel;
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
                if (client->state() != QAbstractSocket::ConnectedState)
                    return;
                client->write(upstream->readAll());
                client->disconnectFromHost();
            };
            connect(upstream, &QTcpSocket::disconnected, client, closeClient);
            connect(upstream, &QTcpSocket::errorOccurred, client, closeClient);
            connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
            upstream->connectToHost(QHostAddress::LocalHost, server->serverPort());
        });
    }
}
