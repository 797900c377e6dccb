/*
 * Offers the core's methods as coroutines and keeps a subscription to its status stream alive.
 * Method calls go through call(), which also tells noteContact() whether the core answered. The
 * subscription is a small state machine: runSubscription() sends the listen call, and its outcome
 * leads to listening, a timed retry, giving up or waiting for the next contact. A generation
 * number makes older listen calls and retry timers void once a newer subscription starts. Status
 * events are checked, then emitted on a later turn until dispose().
 */
#include "korrinchannel.h"

#include "clock.h"
#include "configtext.h"
#include "coreconnection.h"
#include "coresocket.h"
#include "corewire.h"
#include "tunnelstatus.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {

// Missing, Lost, Error and values that are not booleans all give the fallback, so callers cannot
// tell a refusal from silence.
bool boolAnswer(const CoreReply &reply, bool fallback)
{
    if (reply.kind == CoreReply::Kind::Value && reply.value.is_boolean())
        return reply.value.get<bool>();
    return fallback;
}

std::optional<QString> textAnswer(const CoreReply &reply)
{
    if (reply.kind == CoreReply::Kind::Value && reply.value.is_string())
        return QString::fromStdString(reply.value.get_ref<const std::string &>());
    return std::nullopt;
}

} // namespace

KorrinChannel::KorrinChannel(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_connection(new CoreConnection(socketPath, this))
{
    // A frame gets as long to complete as a call gets for its answer.
    m_connection->setFrameTimeLimit(kCallTimeLimit);
    connect(m_connection, &CoreConnection::event, this, &KorrinChannel::onStatusEvent);
    connect(m_connection, &CoreConnection::streamError, this, [this](const QString &code) {
        // Only a missing handler matters; any other error leaves the stream open.
        if (m_subscription == Subscription::Listening && code == QLatin1String(CoreWire::NotImplemented))
            onMissingImplementation();
    });
    // The connection itself still stands, so no timer is started; the next call that reaches the
    // core subscribes again through noteContact().
    connect(m_connection, &CoreConnection::streamEnded, this, [this] {
        if (m_subscription != Subscription::Listening)
            return;
        m_subscription = Subscription::Ended;
        m_lostSinceListening = true;
        emit coreLost();
    });
    connect(m_connection, &CoreConnection::connectionLost, this, &KorrinChannel::onConnectionLost);
    // Comes last, since the coroutine starts running at once and the signals must be connected by
    // then.
    subscribeStatus(0);
}

KorrinChannel::~KorrinChannel() = default;

KorrinChannel *KorrinChannel::instance()
{
    // The application owns the channel; the QPointer becomes null when it is destroyed, so no
    // dangling pointer is handed out.
    static QPointer<KorrinChannel> channel;
    if (!channel)
        channel = new KorrinChannel(CoreSocket::path(), QCoreApplication::instance());
    return channel;
}

QString KorrinChannel::socketPath() const
{
    return m_connection->socketPath();
}

QCoro::Task<CoreReply> KorrinChannel::call(const char *method, Json args, std::chrono::milliseconds timeLimit)
{
    QPointer<KorrinChannel> self(this);
    CoreReply reply = co_await m_connection->call(QString::fromLatin1(CoreWire::CallChannel), QString::fromLatin1(method),
                                                  std::move(args), timeLimit);
    // The channel may be destroyed during the wait; the reply is local and can still be returned.
    if (self)
        self->noteContact(reply);
    co_return reply;
}

QCoro::Task<bool> KorrinChannel::checkKorrinPermission()
{
    const CoreReply reply = co_await call("checkKorrinPermission");
    co_return boolAnswer(reply, false);
}

QCoro::Task<bool> KorrinChannel::requestKorrinPermission()
{
    // Has its own time limit in place of the default one of the other calls.
    const CoreReply reply = co_await call("requestKorrinPermission", Json::object(), kPermissionRequestTimeLimit);
    co_return boolAnswer(reply, false);
}

QCoro::Task<bool> KorrinChannel::isUACEnabled()
{
    const CoreReply reply = co_await call("isUACEnabled");
    // Unlike the other yes-or-no calls, no usable answer counts as true here.
    co_return boolAnswer(reply, true);
}

QCoro::Task<bool> KorrinChannel::startKorrin(Json document)
{
    if (!document.is_object())
        co_return false;
    QByteArray jsonText = ConfigText::compactJson(document);
    const bool accepted = co_await sendStart(std::move(jsonText));
    co_return accepted;
}

// Sends the carried JSON bytes as they are, without parsing: text that is valid base64 and UTF-8
// but not JSON still goes to the core.
QCoro::Task<bool> KorrinChannel::startKorrin(QString configText)
{
    const std::optional<QByteArray> json = ConfigText::toJsonText(configText);
    if (!json)
        co_return false;
    QByteArray jsonText = *json;
    const bool accepted = co_await sendStart(std::move(jsonText));
    co_return accepted;
}

QCoro::Task<bool> KorrinChannel::sendStart(QByteArray jsonText)
{
    // Empty carried text decodes successfully to no bytes, so it gets this far and is refused
    // here.
    if (jsonText.isEmpty())
        co_return false;
    Json args = Json::object();
    // The document travels as one JSON string inside the arguments, not as a nested object.
    args["config"] = std::string(jsonText.constData(), static_cast<std::size_t>(jsonText.size()));
    const CoreReply reply = co_await call("startKorrin", std::move(args));
    co_return boolAnswer(reply, false);
}

QCoro::Task<bool> KorrinChannel::stopKorrin()
{
    const CoreReply reply = co_await call("stopKorrin");
    co_return boolAnswer(reply, false);
}

QCoro::Task<QString> KorrinChannel::getKorrinStatus()
{
    const CoreReply reply = co_await call("getKorrinStatus");
    // A core that is absent, silent or answers with something else is reported as stopped.
    co_return textAnswer(reply).value_or(tunnelStatusText(TunnelStatus::Stopped));
}

QCoro::Task<std::optional<QString>> KorrinChannel::getLogFilePath()
{
    const CoreReply reply = co_await call("getLogFilePath");
    co_return textAnswer(reply);
}

QCoro::Task<std::optional<QString>> KorrinChannel::getRuleSetDir()
{
    const CoreReply reply = co_await call("getRuleSetDir");
    co_return textAnswer(reply);
}

QCoro::Task<bool> KorrinChannel::selectOutbound(QString groupTag, QString outboundTag)
{
    Json args = Json::object();
    args["groupTag"] = groupTag.toStdString();
    args["outboundTag"] = outboundTag.toStdString();
    const CoreReply reply = co_await call("selectOutbound", std::move(args));
    co_return boolAnswer(reply, false);
}

// Ends status delivery for good, and statusStreamClosed is emitted once. The connection stays open
// and method calls still work.
void KorrinChannel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    emit statusStreamClosed();
}

void KorrinChannel::subscribeStatus(int retryCount)
{
    // Raising the generation voids earlier listen calls still waiting and retry timers still
    // running.
    runSubscription(retryCount, ++m_subscriptionGeneration);
}

QCoro::Task<> KorrinChannel::runSubscription(int retryCount, quint64 generation)
{
    m_subscription = Subscription::Subscribing;
    m_retryCount = retryCount;
    ++m_listenRequests;
    QPointer<KorrinChannel> self(this);
    // Goes to the connection directly, not through call(), so noteContact() does not see this
    // reply; the switch below does that work.
    const CoreReply reply = co_await m_connection->call(QString::fromLatin1(CoreWire::StatusChannel),
                                                        QString::fromLatin1(CoreWire::ListenMethod), Json::object(),
                                                        kCallTimeLimit);
    // Without the generation test, the late reply of an older listen call would overwrite the
    // state of a newer one.
    if (!self || generation != m_subscriptionGeneration)
        co_return;
    switch (reply.kind) {
    case CoreReply::Kind::Value:
        m_subscription = Subscription::Listening;
        // Success clears both counters, so the next trouble starts again with the full number of
        // retries and the shortest delay.
        m_retryCount = 0;
        m_reconnectCount = 0;
        setCoreReachable(true);
        if (m_lostSinceListening) {
            m_lostSinceListening = false;
            emit coreReturned();
        }
        break;
    case CoreReply::Kind::Missing:
        // An error code means the core itself said it has no handler; without
        // one nothing listens on the socket.
        if (reply.code.isEmpty()) {
            setCoreReachable(false);
            onCoreUnreachable();
        } else {
            setCoreReachable(true);
            onMissingImplementation();
        }
        break;
    // Reachability is left as it was, since a lost answer does not show whether a core is there.
    case CoreReply::Kind::Lost:
        onCoreUnreachable();
        break;
    case CoreReply::Kind::Error:
        // Ignored; the next call that reaches the core listens again.
        setCoreReachable(true);
        // In this state noteContact() subscribes again after the next answered call.
        m_subscription = Subscription::Ended;
        break;
    }
}

void KorrinChannel::onMissingImplementation()
{
    // The core did answer, so the growing reconnect delay starts over; only m_retryCount limits
    // this path.
    m_reconnectCount = 0;
    m_connection->sendCall(QString::fromLatin1(CoreWire::StatusChannel), QString::fromLatin1(CoreWire::CancelMethod));
    if (m_retryCount >= kMaxResubscriptions) {
        // A core that says it has no status handler is taken at its word.
        m_subscription = Subscription::GaveUp;
        return;
    }
    m_subscription = Subscription::Waiting;
    const int next = m_retryCount + 1;
    // The timer acts only if the state is still Waiting and no newer subscription began in the
    // meantime.
    const quint64 generation = m_subscriptionGeneration;
    Timer::singleShot(kResubscribeDelay, this, [this, next, generation] {
        if (m_subscription == Subscription::Waiting && generation == m_subscriptionGeneration)
            subscribeStatus(next);
    });
}

// The delay doubles with each attempt up to a ceiling: attempt 1 waits kResubscribeDelay, attempt
// 2 twice that and attempt 5 sixteen times. The clamp keeps the factor between 1 and 256, however
// long the core stays away.
std::chrono::milliseconds KorrinChannel::reconnectDelay(int attempt)
{
    const int doublings = std::clamp(attempt - 1, 0, 8);
    return std::min(kResubscribeDelay * (1 << doublings), kMaxReconnectDelay);
}

void KorrinChannel::onCoreUnreachable()
{
    // Tried again for as long as it takes, more slowly each time; a call
    // that reaches the core meanwhile listens at once.
    m_subscription = Subscription::Reconnecting;
    m_lostSinceListening = true;
    // Raised before the delay is computed, so the first try counts as attempt 1.
    ++m_reconnectCount;
    const quint64 generation = m_subscriptionGeneration;
    Timer::singleShot(reconnectDelay(m_reconnectCount), this, [this, generation] {
        if (m_subscription == Subscription::Reconnecting && generation == m_subscriptionGeneration)
            subscribeStatus(m_retryCount);
    });
}

// Runs before a lost listen call resumes, because waiters wake on a later turn. Starting a retry
// for Subscribing here would therefore make two.
void KorrinChannel::onConnectionLost()
{
    m_lostSinceListening = true;
    switch (m_subscription) {
    case Subscription::Listening:
    case Subscription::Ended:
    case Subscription::GaveUp: // a core that comes back may have the handler
        m_retryCount = 0;
        onCoreUnreachable();
        break;
    case Subscription::Subscribing: // its listen call ends as lost and tries again
    // Both already have a timer running that will subscribe again.
    case Subscription::Waiting:
    case Subscription::Reconnecting:
        break;
    }
    emit coreLost();
}

// Signals changes only, so callers may report the same state repeatedly.
void KorrinChannel::setCoreReachable(bool reachable)
{
    if (m_coreReachable == reachable)
        return;
    m_coreReachable = reachable;
    emit coreReachableChanged(reachable);
}

void KorrinChannel::noteContact(const CoreReply &reply)
{
    if (reply.kind == CoreReply::Kind::Missing) {
        // Without a code nothing listens on the socket; with one the core
        // lacks that method.
        setCoreReachable(!reply.code.isEmpty());
        return;
    }
    // Only Lost gets past the test above and stops here: it proves nothing about the core.
    if (!reply.reachedCore())
        return;
    setCoreReachable(true);
    // Only these two states subscribe at once. Subscribing and Waiting already have a try under
    // way, Listening needs none, and GaveUp holds until the connection breaks.
    if (m_subscription == Subscription::Ended)
        subscribeStatus(0);
    else if (m_subscription == Subscription::Reconnecting)
        subscribeStatus(m_retryCount);
}

void KorrinChannel::onStatusEvent(const Json &event)
{
    // Events of another shape or type are dropped silently, and so is data that is not a string.
    if (m_disposed || !event.is_object())
        return;
    if (JsonRead::textView(JsonRead::find(event, "type")) != CoreWire::StatusEventType)
        return;
    const Json *data = JsonRead::find(event, "data");
    if (!data || !data->is_string())
        return;
    const QString status = QString::fromStdString(data->get_ref<const std::string &>());
    // Listeners hear it on a later turn, in arrival order.
    QMetaObject::invokeMethod(
        this,
        [this, status] {
            // Tested again because dispose() may run between queuing and delivery.
            if (!m_disposed)
                emit statusReceived(status);
        },
        Qt::QueuedConnection);
}

#include "moc_korrinchannel.cpp"
