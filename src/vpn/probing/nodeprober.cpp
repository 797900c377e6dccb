/*
 * Measures how long a TCP connection to a host takes and, for a node with a server name, whether a
 * verified TLS handshake then succeeds. Socket signals settle Pending values, and raceWithTimeout
 * turns these into success or a reason. For a server list, the rows are put in an order that
 * alternates countries, and each row with a host becomes a keyed submission to the pool, whose
 * abort signal is passed to the measurement. An abort settles one Pending shared by the stages of
 * a probe, so whichever stage is waiting ends.
 */
#include "nodeprober.h"

#include "appsettings.h"
#include "tls.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

using namespace std::chrono_literals;

namespace {

using Milliseconds = std::chrono::milliseconds;

// A socket owned by one probe: whatever happens, it is closed when the probe
// lets go of it.
template<typename S>
std::shared_ptr<S> probeSocket()
{
    // abort() drops the connection without waiting for unsent data. The deletion is left to the
    // event loop, since the last reference can go while one of the socket's own signals is still
    // being delivered.
    return std::shared_ptr<S>(new S, [](S *s) {
        s->abort();
        s->deleteLater();
    });
}

// Closes a probe's socket, cancelling a pending name lookup or connection
// attempt. Safe when the socket is already gone.
template<typename S>
void closeSocket(const std::weak_ptr<S> &weak)
{
    if (const auto s = weak.lock()) {
        try {
            s->abort();
        } catch (...) {
        }
    }
}

// Starts a connection and waits for it in two races: name resolution
// against the abort only (the pool's limit bounds it), then the connection
// itself against `timeout`. Absent when connected, else "error", "timeout"
// or "aborted".
QCoro::Task<std::optional<QString>> connectRaced(QAbstractSocket *socket, QString host, quint16 port,
                                                 std::shared_ptr<Pending<bool>> aborted, Milliseconds timeout)
{
    // Two stages on one socket: `resolved` settles once the name lookup is over, `connected` once
    // TCP is up. Several signals may settle the same value; Pending keeps the first outcome.
    auto resolved = std::make_shared<Pending<bool>>();
    auto connected = std::make_shared<Pending<bool>>();
    QObject context; // our connections end with this wait
    QObject::connect(socket, &QAbstractSocket::stateChanged, &context, [resolved](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState)
            resolved->resolve(true);
    });
    QObject::connect(socket, &QAbstractSocket::connected, &context, [resolved, connected] {
        resolved->resolve(true);
        connected->resolve(true);
    });
    // An error during the lookup ends the first race. One during the connection finds `resolved`
    // already settled and so affects `connected` alone.
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &context, [resolved, connected] {
        resolved->fail();
        connected->fail();
    });
    // A probe aborted before this point must not open a connection; the race below then ends at
    // once with "aborted".
    if (!aborted->isSettled())
        socket->connectToHost(host, port);
    const auto started = co_await NodeProber::raceWithTimeout<bool>(resolved, std::nullopt, aborted);
    if (started.reason)
        co_return started.reason;
    // The limit starts here, after the lookup: a 2 s lookup followed by a 2.5 s connection passes
    // a 3 s limit, though the caller's latency, counted from before the lookup, is about 4500 ms.
    const auto done = co_await NodeProber::raceWithTimeout<bool>(connected, timeout, aborted);
    co_return done.reason;
}

int elapsedSince(Milliseconds start)
{
    return static_cast<int>((Clock::instance().monotonicNow() - start).count());
}

ProbeResult tcpFailure(const QString &reason)
{
    if (reason == QStringLiteral("aborted"))
        return ProbeResult::aborted();
    if (reason == QStringLiteral("timeout"))
        return ProbeResult{std::nullopt, std::nullopt, QStringLiteral("tcp_timeout")};
    return ProbeResult::tcpError();
}

// The steps of probeNode in order: trust set, TCP, TLS. A TLS success, timeout or error carries
// the TCP latency; without a server name the second field stays absent, which sets "not checked"
// apart from "failed".
QCoro::Task<ProbeResult> probeNodeSteps(QString server, quint16 port, QStringList alpn, std::optional<QString> sni,
                                        std::shared_ptr<QSslSocket> socket, std::shared_ptr<Pending<bool>> aborted)
{
    // The TLS trust set is read once per process, on a worker thread; a
    // probe that needs it waits for what is still being read before its
    // clock starts.
    if (sni && !sni->isEmpty())
        co_await lumvarenTrustReady();
    const Milliseconds start = Clock::instance().monotonicNow();
    // Connects directly, so that a proxy set for the application is not what gets measured.
    socket->setProxy(QNetworkProxy::NoProxy);
    const std::optional<QString> tcp = co_await connectRaced(socket.get(), server, port, aborted, NodeProber::kTcpTimeout);
    if (tcp)
        co_return tcpFailure(*tcp);
    // Taken before the handshake, so TLS time does not count towards the latency.
    const int latency = elapsedSince(start);
    if (!sni || sni->isEmpty())
        co_return ProbeResult{latency, std::nullopt, std::nullopt};

    QSslConfiguration tls = lumvarenSslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QByteArray> protocols;
    for (const QString &p : alpn)
        protocols << p.toUtf8();
    tls.setAllowedNextProtocols(protocols);
    socket->setSslConfiguration(tls);
    socket->setPeerVerifyName(*sni); // the server name sent and verified

    // The signals are connected before the handshake starts, so none is missed. A peer that closes
    // midway fails the wait instead of letting it run to the timeout.
    auto handshake = std::make_shared<Pending<bool>>();
    QObject context;
    QObject::connect(socket.get(), &QSslSocket::encrypted, &context, [handshake] { handshake->resolve(true); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &context, [handshake] { handshake->fail(); });
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, &context, [handshake] { handshake->fail(); });
    // No handler ignores the errors, so a certificate that does not verify fails the probe.
    QObject::connect(socket.get(), &QSslSocket::sslErrors, &context, [handshake] { handshake->fail(); });
    socket->startClientEncryption();
    const auto outcome = co_await NodeProber::raceWithTimeout<bool>(handshake, NodeProber::kTlsTimeout, aborted);
    if (!outcome.reason)
        co_return ProbeResult{latency, true, std::nullopt};
    if (*outcome.reason == QStringLiteral("aborted"))
        co_return ProbeResult::aborted();
    if (*outcome.reason == QStringLiteral("timeout"))
        co_return ProbeResult{latency, false, QStringLiteral("tls_timeout")};
    co_return ProbeResult{latency, false, QStringLiteral("tls_error")};
}

QCoro::Task<std::optional<int>> submitServerProbe(const QString &host, const CancelTokenPtr &token, quint16 port)
{
    const QString key = QStringLiteral("tcp|") + host + u'|' + QString::number(port);
    return NodeProber::pool().submit<int>(key, [host, port](AbortSignalPtr signal) {
        return NodeProber::measureServerLatency(host, std::move(signal), port);
    }, token, false);
}

// Takes its arguments by value because the coroutine goes on after the loop that started it has
// moved to the next row.
QCoro::Task<> probeOneServer(NodeProber::ServerRow row, int index, CancelTokenPtr token,
                             std::function<void(int, std::optional<int>)> onResult, QString zoneDomain, quint16 port)
{
    const QString host = NodeProber::probeHostFor(row, zoneDomain);
    std::optional<int> latency;
    // A row without a host skips the pool but is still reported, with no latency, so that a caller
    // counting results can reach the number of rows.
    if (!host.isEmpty())
        latency = co_await NodeProber::probeServer(host, token, port);
    // Checked after the wait, since a cancellation can come while the probe is out. The token must
    // not be null.
    if (!token->isCancelled() && onResult)
        onResult(index, latency);
}

} // namespace

namespace NodeProber {

KeyedTaskPool &pool()
{
    return KeyedTaskPool::shared();
}

QCoro::Task<ProbeResult> probeNode(QString server, int port, AbortSignalPtr abort, QStringList alpn,
                                   std::optional<QString> sni)
{
    // The port is checked before it is narrowed to 16 bits; 65537 would otherwise become port 1.
    if (server.isEmpty() || port < 1 || port > 65535)
        co_return ProbeResult::tcpError();
    auto aborted = std::make_shared<Pending<bool>>();
    auto socket = probeSocket<QSslSocket>();
    // The abort callback may outlive the probe. Holding the socket weakly, it does not keep the
    // connection open and finds nothing to close afterwards.
    const std::weak_ptr<QSslSocket> weakSocket = socket;
    if (abort) {
        abort->onAbort([aborted, weakSocket] {
            // Settled before the socket is closed: closing first could emit `disconnected` and
            // have the race decided as "error".
            aborted->resolve(true);
            closeSocket(weakSocket);
        });
    }
    bool failed = false;
    ProbeResult result;
    try {
        result = co_await probeNodeSteps(server, static_cast<quint16>(port), alpn, sni, socket, aborted);
    } catch (...) {
        failed = true;
    }
    closeSocket(weakSocket);
    // An exception that follows an abort is reported as the abort, not as a fault of the node.
    if (failed)
        co_return (abort && abort->isFired()) ? ProbeResult::aborted() : ProbeResult::tcpError();
    co_return result;
}

QString zoneDomain()
{
    return AppSettings::instance().string(AppSettings::ZoneDomain);
}

QString probeHostFor(const ServerRow &row, const QString &zoneDomain)
{
    // Without a zone domain a zone names no host; the address still does.
    if (!row.zone.isEmpty() && !zoneDomain.isEmpty())
        return row.zone.toLower() + u'.' + zoneDomain;
    return row.addr;
}

// Collects row indexes per country, then takes one from each group per turn. Countries A, A, B, A,
// C give the groups 0 1 3, 2 and 4: turn 0 yields 0, 2, 4, turn 1 yields 1, turn 2 yields 3, and
// turn 3 adds nothing and ends the loop.
QList<int> interleaveByCountry(const QList<ServerRow> &rows)
{
    QList<QList<int>> groups;
    QHash<QString, int> groupOf;
    for (int i = 0; i < rows.size(); ++i) {
        const auto it = groupOf.constFind(rows[i].country);
        if (it == groupOf.constEnd()) {
            groupOf.insert(rows[i].country, static_cast<int>(groups.size()));
            groups.append(QList<int>{i});
        } else {
            groups[*it].append(i);
        }
    }
    QList<int> order;
    order.reserve(rows.size());
    // With one country or no rows, list order is already the answer.
    if (groups.size() <= 1) {
        for (int i = 0; i < rows.size(); ++i)
            order << i;
        return order;
    }
    for (qsizetype turn = 0;; ++turn) {
        bool appended = false;
        for (const QList<int> &group : std::as_const(groups)) {
            if (turn < group.size()) {
                order << group[turn];
                appended = true;
            }
        }
        if (!appended)
            break;
    }
    return order;
}

QCoro::Task<std::optional<int>> measureServerLatency(QString host, AbortSignalPtr abort, quint16 port)
{
    if (host.isEmpty())
        co_return std::nullopt;
    const Milliseconds start = Clock::instance().monotonicNow();
    auto aborted = std::make_shared<Pending<bool>>();
    auto socket = probeSocket<QTcpSocket>();
    const std::weak_ptr<QTcpSocket> weakSocket = socket;
    if (abort) {
        abort->onAbort([aborted, weakSocket] {
            aborted->resolve(true);
            closeSocket(weakSocket);
        });
    }
    // Stays absent for an error, a timeout and an abort alike; the reason is not passed on.
    std::optional<int> latency;
    try {
        socket->setProxy(QNetworkProxy::NoProxy);
        const std::optional<QString> failure = co_await connectRaced(socket.get(), host, port, aborted, kServerTimeout);
        if (!failure)
            latency = elapsedSince(start);
    } catch (...) {
        latency.reset();
    }
    closeSocket(weakSocket);
    co_return latency;
}

QCoro::Task<std::optional<int>> probeServer(QString host, CancelTokenPtr token, quint16 port)
{
    if (host.isEmpty())
        co_return std::nullopt;
    co_return co_await submitServerProbe(host, token, port);
}

QCoro::Task<> probeServers(QList<ServerRow> rows, CancelTokenPtr token,
                           std::function<void(int, std::optional<int>)> onResult, QString zoneDomain, quint16 port)
{
    // QCoro tasks start when called and run to their first suspension, so the first loop gets
    // every row going. Awaiting inside that loop would probe the rows one after another.
    std::vector<QCoro::Task<>> pending;
    const QList<int> order = interleaveByCountry(rows);
    pending.reserve(static_cast<size_t>(order.size()));
    // Each row is submitted before the next one; the pool keeps this order.
    for (int index : order)
        pending.push_back(probeOneServer(rows[index], index, token, onResult, zoneDomain, port));
    // Waits for the end alone; the results have been going to `onResult` as each probe finished.
    for (auto &task : pending)
        co_await std::move(task);
}

} // namespace NodeProber
