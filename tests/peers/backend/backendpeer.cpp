/*
 * Runs a loopback HTTPS server that answers HTTP/1.1 requests from a table of routes and spoils
 * chosen answers with scripted faults, next to a proxy that can lead to it. Bytes from a socket
 * gather in a per-connection buffer; each complete request is cut off, recorded, announced by a
 * signal, answered by the first matching route, altered by its fault and then sent. One flag per
 * connection holds back further requests while an answer is delayed, dripping or withheld. Routes,
 * faults and recorded requests outlive a stop and restart, so they can be set up before the start.
 */
#include "backendpeer.h"

#include "bootstraproute.h"
#include "clienterror.h"
#include "clock.h"
#include "datehelpers.h"
#include "peerpaths.h"
#include "peerproxy.h"
#include "peerscenario.h"
#include "redaction.h"
#include "testpaths.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// A request head longer than this, or a body larger than that, is refused.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

} // namespace

// Per-socket state, made once a connection is accepted and deleted by the socket's destroyed
// signal. Code that runs later must check the socket before it touches the connection, as both go
// together.
struct BackendPeer::Connection
{
    quint64 id = 0;
    // Counts only the requests that reach dispatch; one refused while it is being parsed leaves it
    // unchanged.
    int requests = 0;
    QPointer<QSslSocket> socket;
    // Bytes read but not yet used: part of a request, or further requests sent before the current
    // answer is done.
    QByteArray buffer;
    bool waiting = false; // an answer is still going out (delay, drip, hang)
};

BackendPeer::BackendPeer(QObject *parent) : QObject(parent), m_proxy(new PeerProxy(this))
{
    // Done in the constructor so that these routes are the oldest; one added later for the same
    // method, path and host takes precedence.
    installDefaultRoutes();
}

BackendPeer::~BackendPeer()
{
    // The servers must go while this object's slots are still connected, since those slots free
    // the connections. QObject's own child cleanup disconnects them first, and the connections
    // would leak.
    stop();
}

void BackendPeer::installDefaultRoutes()
{
    // A running peer takes more of a scenario here (a test that runs the
    // peer as its own process changes its faults between steps).
    route(QString::fromLatin1(kControlHost), QStringLiteral("POST"), QStringLiteral("/scenario"),
          [this](const PeerRequest &request) {
              const std::optional<Json> scenario = JsonText::parse(request.body);
              // The 400 answer carries the reason as plain text, so that a test in another process
              // can show why its scenario was refused.
              if (!scenario || !applyScenario(*scenario))
                  return PeerResponse::raw(400, (scenario ? m_error : QStringLiteral("not JSON")).toUtf8() + '\n');
              return PeerResponse::raw(200, "applied\n");
          });
    route(QStringLiteral("GET"), QStringLiteral("/ping"), [](const PeerRequest &) {
        Json data = Json::object();
        data["time"] = DateHelpers::nowUtc().toIsoString().toStdString();
        return PeerResponse::envelope(0, QStringLiteral("pong"), data);
    });
    // Answers with the request as the peer saw it.
    route(QStringLiteral("POST"), QStringLiteral("/echo"), [](const PeerRequest &r) {
        Json data = r.toJson();
        // The parsed body is added only when it is valid JSON; otherwise the answer simply lacks
        // "json".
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

// Gives a listening server owned by this peer, or null with the reason in m_error.
QSslServer *BackendPeer::makeServer(const QString &certPath, const QString &keyPath, quint16 port)
{
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1 or %2").arg(certPath, keyPath);
        return nullptr;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // The key is read as RSA in PEM form; a key of another kind comes out null and is refused
    // below.
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("bad certificate or key in %1").arg(certPath);
        return nullptr;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients need no certificate
    // The parser below reads textual HTTP/1.1 only, so no other protocol is offered in the
    // handshake.
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(10000);
    connect(server, &QSslServer::pendingConnectionAvailable, this, [this, server] {
        // Drains the queue, because several connections may be pending by the time the slot runs.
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

// Starts the peer anew, ending an earlier run first. Each failure after the first server is up
// goes through stop(), so a false result leaves nothing listening; the reason is in m_error.
bool BackendPeer::start(const Options &options)
{
    stop();
    m_server = makeServer(options.certFile, options.keyFile, options.port);
    if (!m_server)
        return false;
    if (!options.wrongNameCertFile.isEmpty()) {
        // Port 0 lets the system pick a free one.
        m_wrongNameServer = makeServer(options.wrongNameCertFile, options.wrongNameKeyFile, 0);
        if (!m_wrongNameServer) {
            stop();
            return false;
        }
    } else if (m_proxy->hasRule(PeerHostRule::WrongName)) {
        // Refused at the start, since a host with this rule would have no server to be led to.
        m_error = QStringLiteral("a host is to get the wrong-name certificate, but none was given");
        stop();
        return false;
    }
    // The proxy comes after both servers because it is handed them as its destinations.
    if (options.proxy && !m_proxy->listen(options.proxyPort, m_server, m_wrongNameServer, &m_error)) {
        stop();
        return false;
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

// Can be called in any state, since deleting null does nothing. Routes, fault scripts, host rules
// and the request list are left as they are.
void BackendPeer::stop()
{
    // The accepted sockets are children of their server and go with it.
    delete m_server;
    m_server = nullptr;
    delete m_wrongNameServer;
    m_wrongNameServer = nullptr;
    m_proxy->close();
    delete m_recordFile;
    m_recordFile = nullptr;
}

quint16 BackendPeer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 BackendPeer::proxyPort() const
{
    return m_proxy->port();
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
    // Newest first, so that a later route overrides an earlier one. Empty segments are dropped:
    // "/a//b/" and "/a/b" both become a, b.
    m_routes.prepend({host.toLower(), method.toUpper(), PeerPaths::stripBase(path).split(QLatin1Char('/'), Qt::SkipEmptyParts),
                      std::move(handler)});
}

void BackendPeer::route(const QString &host, const QString &method, const QString &path, const PeerFault &answer)
{
    route(host, method, path, [answer](const PeerRequest &) {
        // The fault is applied to an empty 200 answer, so whatever it leaves unset stays at that.
        PeerResponse r = PeerResponse::raw(200, QByteArray(), QByteArray());
        answer.applyTo(r);
        return r;
    });
}

// Replaces the whole script of that key, including steps of a sequence that were still to come.
void BackendPeer::setFault(const QString &key, const PeerFault &fault)
{
    m_scripts.insert(PeerPaths::normalisedKey(key), PeerFaultScript::single(fault));
}

void BackendPeer::setSequence(const QString &key, const QList<PeerFault> &steps)
{
    // An empty list changes nothing; a script already set for the key stays in force.
    if (!steps.isEmpty())
        m_scripts.insert(PeerPaths::normalisedKey(key), PeerFaultScript::sequence(steps));
}

void BackendPeer::clearFaults()
{
    m_scripts.clear();
}

void BackendPeer::setHostRule(const QString &host, PeerHostRule rule)
{
    m_proxy->setHostRule(host, rule);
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

// Adds to what is already set: new routes go in front, while faults and host rules replace those
// of the same key or host and leave the others.
bool BackendPeer::applyScenario(const Json &scenario)
{
    PeerScenario read;
    // The whole scenario is read before anything is applied, so one that fails to parse changes
    // nothing.
    try {
        read = PeerScenario::fromJson(scenario);
    } catch (const std::exception &e) {
        m_error = ClientError::describe(e);
        return false;
    }
    for (const PeerScenario::Route &r : std::as_const(read.routes))
        route(r.host, r.method, r.path, r.answer);
    for (const auto &[key, script] : std::as_const(read.faults))
        m_scripts.insert(key, script);
    for (const auto &[host, rule] : std::as_const(read.hosts))
        setHostRule(host, rule);
    return true;
}

int BackendPeer::count(const QString &key) const
{
    const QString wanted = PeerPaths::normalisedKey(key);
    return static_cast<int>(std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const PeerRequest &r) {
        // Either form of the key matches, so a key without a host counts the requests to every
        // host.
        return r.routeKey() == wanted || r.hostRouteKey() == wanted;
    }));
}

void BackendPeer::clearRecord()
{
    m_requests.clear();
    m_proxy->clearRecord();
}

QStringList BackendPeer::proxiedTargets() const
{
    return m_proxy->proxiedTargets();
}

QStringList BackendPeer::plainHttpRequests() const
{
    return m_proxy->plainHttpRequests();
}

void BackendPeer::onEncrypted(QSslSocket *socket)
{
    auto *c = new Connection;
    // Ids start at 1 and keep rising across restarts and clearRecord(), so they are never reused
    // by one peer.
    c->id = ++m_connections;
    c->socket = socket;
    m_open.insert(c);
    connect(socket, &QSslSocket::readyRead, this, [this, c] { onReadable(c); });
    // Deletion is deferred, so a socket aborted while onReadable() is still looping stays valid,
    // with its connection, until control is back in the event loop.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, c] {
        m_open.remove(c);
        delete c;
    });
    // Data that arrived before readyRead was connected would raise no signal of its own, and the
    // first request would lie unread.
    if (socket->bytesAvailable())
        onReadable(c);
}

int BackendPeer::answersHeld() const
{
    int held = 0;
    for (const Connection *c : m_open) {
        // Connections that are closing also have the flag set, but are no longer connected and so
        // are not counted.
        if (c->waiting && c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
            ++held;
    }
    return held + (m_proxy ? m_proxy->parkedConnections() : 0);
}

// Takes as many complete requests from the buffer as it can. While an answer is held, bytes are
// still collected but not parsed; finishAnswer() calls this again afterwards.
void BackendPeer::onReadable(Connection *c)
{
    if (!c->socket)
        return;
    c->buffer += c->socket->readAll();
    while (!c->waiting && c->socket && c->socket->state() == QAbstractSocket::ConnectedState) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c->buffer.size() > kMaxHeaderBytes)
                c->socket->abort();
            return;
        }
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            // Refusals made here skip dispatch(), so they are neither recorded nor subject to
            // faults. The connection closes, as the start of the next request can't be told.
            PeerResponse bad = PeerResponse::raw(400, "bad request line");
            bad.close = true;
            deliver(c, bad, false);
            return;
        }
        PeerRequest request;
        request.method = QString::fromLatin1(requestLine[0]);
        const QUrl target(QString::fromUtf8(requestLine[1]));
        // Path and query keep their percent-encoding, so an encoded slash does not split a
        // segment.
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
                request.host = PeerPaths::hostOnly(value);
        }
        if (length < 0 || length > kMaxBodyBytes) {
            PeerResponse tooLarge = PeerResponse::raw(413, "body too large");
            tooLarge.close = true;
            deliver(c, tooLarge, false);
            return;
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 80 and a length of 20, 104
        // bytes are needed; whatever follows belongs to the next request.
        if (c->buffer.size() < end + 4 + length)
            return; // the body is still coming
        request.body = c->buffer.mid(end + 4, length);
        c->buffer.remove(0, end + 4 + length);
        dispatch(c, std::move(request));
    }
}

// Looks through the routes for the request's own host first and then through those for any host,
// so a host's route wins even over a newer general one.
std::optional<PeerResponse> BackendPeer::answerFor(const PeerRequest &request)
{
    const QStringList segments = PeerPaths::stripBase(request.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto matches = [&](const Route &r) {
        if (r.method != request.method || r.segments.size() != segments.size())
            return false;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QString &want = r.segments[i];
            // A segment in braces, such as "{id}", matches any single segment; others must be
            // equal, case included.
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
    // The host's own key wins.
    for (const QString &key : {request.hostRouteKey(), request.routeKey()}) {
        const auto it = m_scripts.find(key);
        if (it == m_scripts.end())
            continue;
        // A script with no fault to give for this request lets the search go on to the key without
        // a host.
        if (std::optional<PeerFault> fault = it->next())
            return fault;
    }
    return std::nullopt;
}

void BackendPeer::dispatch(Connection *c, PeerRequest request)
{
    request.connection = c->id;
    request.indexOnConnection = ++c->requests;
    record(request);
    // Emitted before the fault is looked up, so a directly connected slot can still set one for
    // this very request.
    emit requestReceived(request);

    // Taken before the handler runs, so a scenario posted in this request can't spoil its own
    // answer.
    const std::optional<PeerFault> fault = nextFault(request);
    // The handler runs even when a fault is due, so its effects on the data remain although the
    // client may never see the answer.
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
        // Nothing clears the flag after this, so the connection stays open and later requests on
        // it go unanswered.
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
        // The copy has no delay left, and it is written with resumeAfter true because the reading
        // loop has ended by the time it goes out.
        now.delay = std::chrono::milliseconds(0);
        Timer::singleShot(response.delay, socket, [this, c, socket, now] {
            // A live socket also means a live connection, as the connection is deleted only when
            // its socket is destroyed.
            if (socket)
                writeAnswer(c, now, true);
        });
        return;
    }
    writeAnswer(c, response, resumeAfter);
}

void BackendPeer::writeAnswer(Connection *c, const PeerResponse &response, bool resumeAfter)
{
    const QByteArray body = response.wireBody();
    // The head goes out at once even for a dripped body; the first piece follows one interval
    // later.
    c->socket->write(response.wireHead());

    if (!response.drip || body.isEmpty()) {
        c->socket->write(body);
        finishAnswer(c, response, resumeAfter);
        return;
    }
    c->waiting = true;
    auto *drip = new Timer(c->socket);
    auto sent = std::make_shared<qsizetype>(0);
    // At least one byte a tick, or the drip would never end. Ten bytes in pieces of 4 go out as 4,
    // 4 and 2.
    const qsizetype piece = std::max(1, response.drip->bytes);
    connect(drip, &Timer::timeout, this, [this, c, drip, sent, body, piece, response] {
        if (!c->socket)
            return;
        c->socket->write(body.mid(*sent, piece));
        *sent += piece;
        if (*sent < body.size())
            return;
        drip->stop();
        // Deferred, because the timer is still emitting the signal that runs this code.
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
        // Keeps requests already in the buffer from being answered while the connection closes;
        // bytes already written are still sent first.
        c->waiting = true;
        c->socket->disconnectFromHost();
        return;
    }
    c->waiting = false;
    // Only for late answers: after an immediate one the loop in onReadable() goes on by itself,
    // and calling it here would nest one call per buffered request.
    if (resumeAfter)
        onReadable(c);
}

void BackendPeer::record(const PeerRequest &request)
{
    m_requests.append(request);
    if (m_recordFile) {
        m_recordFile->write(JsonText::toBytes(request.toRecordJson()) + '\n');
        // Each request is one line of JSON, flushed at once so that another process can read it
        // while the peer runs.
        m_recordFile->flush();
    }
}

#include "moc_backendpeer.cpp"
