/*
 * Keeps one local socket to the core and turns calls into coroutines that wait for an answer.
 * call() first awaits ensureConnected(), then stores a Pending under a fresh id, writes the frame
 * and waits on its latch. Incoming bytes go through the frame decoder to handle(), which completes
 * the Pending with that id or emits a status signal. A timeout or a broken connection completes
 * waiters too, so none is left hanging. Handlers compare their socket with m_socket, so clearing
 * that pointer first is what retires a socket.
 */
#include "coreconnection.h"

#include "async.h"
#include "clock.h"
#include "coresocket.h"
#include "logcategories.h"

#include <QCoreApplication>
#include <QLocalSocket>

using CoreWire::Message;

// One connection attempt, shared by the callers that arrive while it runs. `ok` must be set before
// the latch opens.
struct CoreConnection::Attempt
{
    Latch latch;
    bool ok = false;
};

// One call waiting for its answer, shared by the map and the waiting coroutine, so it survives
// removal from the map.
struct CoreConnection::Pending
{
    Latch latch;
    CoreReply reply;
    QPointer<Timer> timer;
};

namespace {

// Opens a waiter's latch on a later turn of the event loop, so the caller
// resumes outside whatever handler completed it. The queued call holds the
// state, so it outlives the connection if need be.
template<typename State>
void openLater(std::shared_ptr<State> state)
{
    // The application is the context object, not the connection: a call queued on a destroyed
    // connection would be discarded and its waiter never resumed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state] { state->latch.open(); }, Qt::QueuedConnection);
}

// An empty code matters for Missing: it says that no core was reached, while an answer from the
// core carries its code.
CoreReply replyOf(CoreReply::Kind kind, Json value = Json(), QString code = QString())
{
    CoreReply r;
    r.kind = kind;
    r.value = std::move(value);
    r.code = std::move(code);
    return r;
}

} // namespace

CoreConnection::CoreConnection(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath)
    , m_attemptTimer(new Timer(this))
    , m_frameTimer(new Timer(this))
{
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &Timer::timeout, this, [this] {
        if (!m_socket || !m_established || m_decoder.buffered() == 0)
            return;
        qCWarning(lcVpn).noquote() << "[KorrinChannel] Dropped the core connection: a frame did not complete within"
                                   << m_frameTimeLimit.count() << "ms";
        dropConnection();
    });
    m_attemptTimer->setSingleShot(true);
    connect(m_attemptTimer, &Timer::timeout, this, [this] {
        if (!m_attempt)
            return;
        if (m_socket) {
            // The member is cleared and the signals are disconnected before abort(), which can
            // emit signals at once and would otherwise re-enter the handlers.
            QLocalSocket *socket = m_socket;
            m_socket = nullptr;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        finishAttempt(false);
    });
}

// Waiters are still answered, but connectionLost is not emitted. Their latches open on a later
// turn, when this object is gone, so they may not touch it.
CoreConnection::~CoreConnection()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    failAllPending(CoreReply::Kind::Lost);
    if (m_attempt)
        finishAttempt(false);
}

bool CoreConnection::isConnected() const
{
    return m_socket && m_established;
}

QCoro::Task<bool> CoreConnection::ensureConnected()
{
    if (m_socket && m_established)
        co_return true;
    if (!m_attempt) {
        // Only a socket in a place no one else can change is used.
        QString why;
        if (!CoreSocket::checkDirectory(m_socketPath, &why)) {
            if (why != m_lastRefusal)
                qCInfo(lcVpn).noquote() << "[KorrinChannel] Not connecting to the core:" << why;
            m_lastRefusal = why;
            co_return false;
        }
        // The attempt, a fresh decoder and the cleared flag must be in place before
        // connectToServer(), which may finish at once. The new decoder keeps a half-received frame
        // of the old connection out of the new one.
        m_attempt = std::make_shared<Attempt>();
        m_decoder = CoreWire::FrameDecoder();
        m_established = false;
        auto *socket = new QLocalSocket(this);
        m_socket = socket;
        connect(socket, &QLocalSocket::connected, this, [this, socket] {
            if (socket != m_socket || m_established)
                return;
            QString why;
            // The server is checked before m_established is set, so no call is written to a
            // refused socket and nothing from it is decoded.
            if (!CoreSocket::acceptServer(*socket, &why)) {
                qCWarning(lcVpn).noquote() << "[KorrinChannel] Refused the core's socket:" << why;
                m_socket = nullptr;
                socket->disconnect(this);
                socket->deleteLater();
                finishAttempt(false);
                return;
            }
            m_lastRefusal.clear();
            m_established = true;
            ++m_connectionNumber;
            finishAttempt(true);
            // Bytes that came before m_established was set were skipped by the readyRead handler,
            // and no further signal may come for them.
            if (socket->bytesAvailable() > 0)
                onReadyRead();
        });
        // The same signal reports a failed attempt and a broken connection; m_established tells
        // which.
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError) {
            if (socket != m_socket)
                return;
            if (m_established) {
                dropConnection();
                return;
            }
            m_socket = nullptr;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            finishAttempt(false);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (socket == m_socket && m_established)
                dropConnection();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket == m_socket && m_established)
                onReadyRead();
        });
        m_attemptTimer->start(kConnectTimeLimit);
        socket->connectToServer(m_socketPath);
    }
    // The attempt may have ended inside connectToServer already; its latch
    // then opens on the next turn.
    std::shared_ptr<Attempt> attempt = m_attempt;
    // No attempt left means it ended inside connectToServer(), so the current state is the answer.
    if (!attempt)
        co_return m_socket && m_established;
    // From here only the local `attempt` is used, because the connection may be destroyed during
    // the wait.
    co_await attempt->latch.wait();
    const bool ok = attempt->ok;
    co_return ok;
}

void CoreConnection::finishAttempt(bool ok)
{
    m_attemptTimer->stop();
    // Taken out of the member first, so that a later ensureConnected() starts a new attempt
    // instead of joining this finished one.
    std::shared_ptr<Attempt> attempt = std::move(m_attempt);
    m_attempt.reset();
    if (!attempt)
        return;
    attempt->ok = ok;
    openLater(std::move(attempt));
}

QCoro::Task<CoreReply> CoreConnection::call(QString channel, QString method, Json args,
                                            std::chrono::milliseconds timeLimit)
{
    QPointer<CoreConnection> self(this);
    const bool connected = co_await ensureConnected();
    if (!self)
        co_return replyOf(CoreReply::Kind::Lost);
    if (!connected)
        co_return replyOf(CoreReply::Kind::Missing);
    // The connection can break between the latch opening and this coroutine resuming.
    if (!m_socket || !m_established)
        co_return replyOf(CoreReply::Kind::Lost);

    // Ids start at 1 and run on across connections, so a late answer cannot match a newer call.
    const quint64 id = ++m_nextId;
    const QByteArray frame = CoreWire::encode(Message::call(id, channel, method, std::move(args)));
    if (frame.isEmpty())
        co_return replyOf(CoreReply::Kind::Lost);
    // Registered before the write, so the answer finds its entry. The time limit starts here and
    // does not include the time spent connecting.
    auto pending = std::make_shared<Pending>();
    m_pending.emplace(id, pending);
    auto *timer = new Timer(this);
    timer->setSingleShot(true);
    connect(timer, &Timer::timeout, this, [this, id] { complete(id, replyOf(CoreReply::Kind::Lost)); });
    pending->timer = timer;
    timer->start(timeLimit);
    m_socket->write(frame);

    // Nothing of this object is touched after the answer: it may be gone.
    co_await pending->latch.wait();
    CoreReply reply = pending->reply;
    co_return reply;
}

void CoreConnection::sendCall(const QString &channel, const QString &method)
{
    if (!m_socket || !m_established)
        return;
    // Uses up an id but registers no Pending, so complete() ignores the answer.
    const QByteArray frame = CoreWire::encode(Message::call(++m_nextId, channel, method));
    if (!frame.isEmpty())
        m_socket->write(frame);
}

void CoreConnection::onReadyRead()
{
    QPointer<QLocalSocket> socket = m_socket;
    if (!socket)
        return;
    m_decoder.feed(socket->readAll());
    // Asked before the loop below takes messages out. If a frame completed, the limit starts again
    // for the bytes that remain; if none did, a running timer keeps its start.
    const bool completedOne = m_decoder.hasNext();
    // The limit runs from the start of each frame; more bytes of the same
    // frame do not extend it.
    if (m_decoder.buffered() == 0)
        m_frameTimer->stop();
    else if (completedOne || !m_frameTimer->isActive())
        m_frameTimer->start(m_frameTimeLimit);
    // Handling a message emits signals whose receivers may drop the connection; the comparison
    // then stops the loop.
    while (socket == m_socket) {
        std::optional<Message> message = m_decoder.next();
        if (!message)
            break;
        handle(*message);
    }
    // Tested after the loop, so messages decoded before the bad data are still delivered.
    if (socket && socket == m_socket && m_decoder.failed()) {
        qCWarning(lcVpn).noquote() << "[KorrinChannel] Dropped the core connection:" << m_decoder.error();
        dropConnection();
    }
}

// Results and errors are matched by id alone, whatever their channel; stream messages count only
// on the status channel.
void CoreConnection::handle(const Message &message)
{
    const bool onStatusChannel = message.channel == QLatin1String(CoreWire::StatusChannel);
    switch (message.kind) {
    case Message::Kind::Result:
        complete(message.id, replyOf(CoreReply::Kind::Value, message.value));
        break;
    case Message::Kind::Error:
        complete(message.id, replyOf(message.code == QLatin1String(CoreWire::NotImplemented) ? CoreReply::Kind::Missing
                                                                                               : CoreReply::Kind::Error,
                                     Json(), message.code));
        break;
    case Message::Kind::Event:
        if (onStatusChannel)
            emit event(message.value);
        break;
    case Message::Kind::StreamError:
        if (onStatusChannel)
            emit streamError(message.code);
        break;
    case Message::Kind::StreamEnd:
        if (onStatusChannel)
            emit streamEnded();
        break;
    case Message::Kind::Call:
        break; // the core does not call the client
    }
}

// The first outcome wins: the entry is removed, so a later answer or timeout for the same id finds
// nothing. The timer is deleted later because this may be running inside its own timeout signal.
void CoreConnection::complete(quint64 id, CoreReply reply)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // late, or for a call nobody waits on
    std::shared_ptr<Pending> pending = std::move(it->second);
    m_pending.erase(it);
    if (pending->timer) {
        pending->timer->stop();
        pending->timer->deleteLater();
    }
    pending->reply = std::move(reply);
    openLater(std::move(pending));
}

void CoreConnection::failAllPending(CoreReply::Kind kind)
{
    // Emptying the member first leaves the map ready for new calls while the old ones are
    // answered.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[id, p] : pending) {
        if (p->timer) {
            p->timer->stop();
            p->timer->deleteLater();
        }
        p->reply = replyOf(kind);
        openLater(p);
    }
}

// A second call finds no socket and returns, so a break is reported once. The state is cleared and
// the waiters are answered before connectionLost goes out, so a receiver can start a new call
// straight away.
void CoreConnection::dropConnection()
{
    QLocalSocket *socket = m_socket;
    if (!socket)
        return;
    const bool wasEstablished = m_established;
    m_socket = nullptr;
    m_established = false;
    m_frameTimer->stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    failAllPending(CoreReply::Kind::Lost);
    if (m_attempt)
        finishAttempt(false);
    if (wasEstablished)
        emit connectionLost();
}

#include "moc_coreconnection.cpp"
