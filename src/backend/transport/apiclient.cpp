#include "apiclient.h"

#include "cachekeys.h"
#include "clock.h"
#include "pooledhttpclient.h"
#include "tls.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include "logcategories.h"

using namespace std::chrono_literals;

namespace apiclient_detail {

std::chrono::milliseconds monoNow()
{
    return Clock::instance().monotonicNow();
}

// How one exchange over the wire ended.
enum class WireOutcome { Answered, TimedOut, Transport, TlsFailed, Unsupported };

struct WireResult
{
    WireOutcome outcome = WireOutcome::Answered;
    std::optional<int> status;
    QByteArray body;
    QByteArray contentType;
    QString message;         // the transport's own words
    bool tooLarge = false;   // the body passed kMaxAnswerBytes and was dropped
    int extraSends = 0;      // times Qt sent the request again by itself
    bool osLevel = false;    // a socket error the operating system reported
    bool bodyMayHaveLeft = false; // some of the request body was written, or an answer began
};

bool isTransportError(QNetworkReply::NetworkError e)
{
    // Connection-level (1-99), proxy (101-199) and protocol (301-399)
    // errors; content (201-299) and server (401-499) errors come with an
    // HTTP answer, whose body still counts.
    const int code = static_cast<int>(e);
    return (code >= 1 && code <= 99) || (code >= 101 && code <= 199) || (code >= 301 && code <= 399);
}

bool isOsLevel(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// An answer over the bound: what was read goes, and the rest is not read.
void dropOversized(QNetworkReply *reply, WireResult &wire)
{
    wire.tooLarge = true;
    wire.body = QByteArray();
    if (!reply->isFinished())
        reply->abort();
}

// Appends what the reply holds, up to one byte over the bound. Only what is
// there is asked for: QIODevice::read(n) sets aside n bytes first, and the
// bound is megabytes.
void readBounded(QNetworkReply *reply, WireResult &wire)
{
    const qint64 room = ApiClient::kMaxAnswerBytes + 1 - wire.body.size();
    const qint64 n = std::min(reply->bytesAvailable(), room);
    if (n <= 0)
        return;
    if (wire.body.isEmpty() && n == reply->bytesAvailable())
        wire.body = reply->readAll(); // no copy when the reply holds one block
    else
        wire.body += reply->read(n);
}

// The body as text in the encoding the answer declares: UTF-8 for JSON
// without a charset, else the declared charset, else ISO-8859-1. Returned
// as UTF-8 bytes for the JSON reader.
QByteArray bodyAsUtf8(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray type = contentType.toLower();
    QByteArray charset;
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        charset = type.mid(at + 8).trimmed();
        const qsizetype end = charset.indexOf(';');
        if (end >= 0)
            charset = charset.left(end).trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
    }
    if (charset.isEmpty()) {
        if (type.contains("json"))
            return body;
        charset = "iso-8859-1";
    }
    if (charset == "utf-8" || charset == "utf8")
        return body;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return body;
    return QString(decoder(body)).toUtf8();
}

// The connection a wait below makes, cut when the waiting frame goes.
struct WaitConnection
{
    QMetaObject::Connection connection;
    WaitConnection() = default;
    WaitConnection(const WaitConnection &) = delete;
    WaitConnection &operator=(const WaitConnection &) = delete;
    ~WaitConnection() { QObject::disconnect(connection); }
};

// Waits for a reply to end. The waiting side resumes from the event loop,
// never inside the reply's own signal (the reply's owner may be reset from
// there). Lighter than a general signal wait: one connection, no task of
// its own.
class ReplyFinished
{
public:
    ReplyFinished(QNetworkReply *reply, WaitConnection *wait) : m_reply(reply), m_wait(wait) {}

    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_wait->connection = QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply,
            [wait = m_wait, waiting] {
                QObject::disconnect(wait->connection);
                waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
    WaitConnection *m_wait;
};

QString genericErrorText(const QString &message)
{
    return ClientError(ClientError::Kind::Other, message).toString();
}

// Sets a header, replacing one of the same name in any letter case.
void putHeader(QMap<QString, QString> &headers, const QString &name, const QString &value)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            headers.erase(it);
            break;
        }
    }
    headers.insert(name, value);
}

void logLine(const QString &line)
{
    qCInfo(lcBackend).noquote() << line;
}

} // namespace apiclient_detail

using namespace apiclient_detail;

// ---------------------------------------------------------------------------
// ApiClient

// One attempt of a call and what its steps find out on the way.
struct ApiClient::Attempt
{
    QString path;
    AnyConverter convert;
    QString method;
    RequestOptions options;

    QString upper;                  // the method in capitals
    std::optional<QString> key;     // the cache key of a cacheable call
    bool joinedEmpty = false;       // a twin in flight was joined and ended without a body
    QUrl url;
    QMap<QString, QString> headers;
    std::optional<Json> body;       // as the request interceptors left it
    std::chrono::milliseconds attemptTimeout{0};
    int maxRetries = 0;
    std::chrono::milliseconds started{0}; // monotonic; when the exchange began
    QPointer<PooledHttpClient> client;
    WireResult wire;
};

ApiClient &ApiClient::instance()
{
    static ApiClient *client = new ApiClient();
    return *client;
}

ApiClient::ApiClient(NetworkManager &network)
    : m_network(network)
{
}

QString ApiClient::baseUrl() const
{
    if (!m_network.endpoint())
        throw ClientError(ClientError::Kind::Other, QString::fromLatin1(kNotInitialized));
    return *m_network.endpoint();
}

void ApiClient::setToken(const std::optional<QString> &token)
{
    if (token == m_token)
        return;
    invalidateUserCache();
    m_token = token;
}

QCoro::Task<> ApiClient::initialize()
{
    co_await m_network.initialize();
    co_await m_network.discover();
}

QCoro::Task<> ApiClient::discoverWithProbe(EndpointProbe probe)
{
    co_await m_network.discover(std::move(probe));
}

QCoro::Task<bool> ApiClient::discoverWithBootstrap()
{
    auto verified = std::make_shared<bool>(false);
    EndpointProbe probe = [this, verified](QString) -> QCoro::Task<bool> {
        const BootstrapResult result = co_await bootstrap(true);
        *verified = result.verified;
        co_return result.verified;
    };
    co_await m_network.discover(std::move(probe));
    if (!*verified && hasEndpoint() && !m_network.isUnavailable())
        co_await bootstrap(false);
    co_return *verified;
}

QCoro::Task<ApiResponse<std::any>> ApiClient::requestAny(QString path, AnyConverter convert, QString method,
                                                         RequestOptions options)
{
    Attempt a;
    a.path = std::move(path);
    a.convert = std::move(convert);
    a.method = std::move(method);
    a.options = std::move(options);
    a.upper = a.method.toUpper();

    if (std::optional<ApiResponse<std::any>> refused = refuseWithoutToken(a))
        co_return std::move(*refused);
    const std::weak_ptr<const char> life = m_life;
    // A write drops the user's entries; a cacheable call may be answered from
    // an entry or by joining its twin in flight.
    a.key = cacheKeyFor(a.method, a.path, a.options.body);
    if (!a.key && !a.options.background)
        dropUserScopedOnWrite(a.method);
    if (a.key && !a.options.pending) {
        if (std::optional<ApiResponse<std::any>> cached = co_await answerFromCache(a))
            co_return std::move(*cached);
        if (life.expired())
            co_return clientClosed();
    }
    buildUrl(a);
    buildHeaders(a);
    runRequestInterceptors(a);
    openCacheEntry(a);
    setLimits(a);
    co_await send(a);
    if (life.expired())
        co_return clientClosed();
    if (a.wire.outcome == WireOutcome::Answered) {
        ApiResponse<std::any> failure(500, QString());
        if (std::optional<ApiResponse<std::any>> answer = readAnswer(a, failure))
            co_return std::move(*answer);
        co_return co_await finalFailure(a, std::move(failure), std::nullopt, std::nullopt);
    }
    co_return co_await answerFailedExchange(a);
}

QCoro::Task<ApiResponse<Json>> ApiClient::requestJson(QString path, QString method, RequestOptions options)
{
    return request<Json>(std::move(path), {}, std::move(method), std::move(options));
}

std::optional<ApiResponse<std::any>> ApiClient::refuseWithoutToken(const Attempt &a)
{
    // No token for a call that needs one: refused before anything is built.
    const RequestOptions &o = a.options;
    if (!o.requiresAuth || m_token)
        return std::nullopt;
    abandonPending(o.pending);
    if (!o.background && m_onUnauthorized)
        m_onUnauthorized();
    return ApiResponse<std::any>(401, QStringLiteral("Authentication required"));
}

QCoro::Task<std::optional<ApiResponse<std::any>>> ApiClient::answerFromCache(Attempt &a)
{
    // A cacheable call without an entry of its own: answered from an entry,
    // or by joining its twin in flight.
    const RequestOptions &o = a.options;
    const std::weak_ptr<const char> life = m_life;
    if (!o.background)
        co_await waitForBootstrap();
    if (life.expired())
        co_return clientClosed();
    if (auto entry = lookupCached(*a.key)) {
        const std::optional<Json> body = co_await entry->wait(kJoinTimeout);
        if (life.expired())
            co_return clientClosed();
        if (body) {
            try {
                co_return completeResponse(*body, a.convert, a.method, a.path);
            } catch (const std::exception &) {
                removeIfStored(entry);
            }
        } else {
            a.joinedEmpty = true;
        }
    }
    co_return std::nullopt;
}

void ApiClient::buildUrl(Attempt &a)
{
    // Raised to the caller when there is no endpoint or it does not parse.
    try {
        a.url = QUrl(baseUrl() + a.path, QUrl::StrictMode);
        if (!a.url.isValid() || a.url.isRelative())
            throw ClientError(ClientError::Kind::Format, QStringLiteral("Invalid URL"));
    } catch (...) {
        abandonPending(a.options.pending);
        throw;
    }
}

void ApiClient::buildHeaders(Attempt &a) const
{
    // A later header replaces an earlier one of the same name.
    const RequestOptions &o = a.options;
    QMap<QString, QString> &headers = a.headers;
    putHeader(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    putHeader(headers, QStringLiteral("Accept"), QStringLiteral("application/json"));
    for (auto it = o.headers.cbegin(); it != o.headers.cend(); ++it)
        putHeader(headers, it.key(), it.value());
    if ((o.requiresAuth || o.sendTokenIfAvailable) && m_token)
        putHeader(headers, QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *m_token);
    if (m_roomId)
        putHeader(headers, QStringLiteral("X-Room-Id"), *m_roomId);
    putHeader(headers, QStringLiteral("X-Platform"), QStringLiteral("windows"));
    putHeader(headers, QStringLiteral("X-Route-Mode"), m_routeModeGlobal ? QStringLiteral("global") : QStringLiteral("smart"));
}

void ApiClient::runRequestInterceptors(Attempt &a)
{
    a.body = a.options.body;
    try {
        for (const auto &intercept : std::as_const(m_requestInterceptors)) {
            const QVariantMap out = intercept(a.upper, a.path, a.body, a.headers);
            const QVariant b = out.value(QStringLiteral("body"));
            a.body = b.isValid() && !b.isNull() ? JsonText::parse(b.toString().toUtf8()) : std::nullopt;
            QMap<QString, QString> h;
            const QVariantMap hv = out.value(QStringLiteral("headers")).toMap();
            for (auto it = hv.cbegin(); it != hv.cend(); ++it)
                h.insert(it.key(), it.value().toString());
            a.headers = h;
        }
    } catch (...) {
        abandonPending(a.options.pending);
        throw;
    }
}

void ApiClient::openCacheEntry(Attempt &a)
{
    // A new cache entry while the window is open (or for background calls).
    RequestOptions &o = a.options;
    if (a.key && !o.pending && (m_windowOpen || o.background) && !lookupCached(*a.key)) {
        o.pending = std::make_shared<PendingRequest>(*a.key, m_token, monoNow());
        m_pending.insert(*a.key, o.pending);
    }
}

void ApiClient::setLimits(Attempt &a)
{
    // The time-outs and the retry budget; a quick call that joined an empty
    // twin, or whose entry was abandoned on this endpoint, gets no retry.
    RequestOptions &o = a.options;
    const bool quick = a.key && o.quick;
    const auto timeout = o.timeout.value_or(quick ? std::chrono::milliseconds(kQuickTimeout)
                                                  : std::chrono::milliseconds(kDefaultTimeout));
    a.attemptTimeout = o.attemptTimeout.value_or(timeout);
    int maxRetries = 3;
    if (o.maxRetries) {
        maxRetries = *o.maxRetries;
    } else if (quick) {
        const auto abandonedAt = a.key ? m_abandoned.constFind(*a.key) : m_abandoned.cend();
        const bool abandonedHere = abandonedAt != m_abandoned.cend() && m_network.endpoint()
                                   && *abandonedAt == *m_network.endpoint();
        maxRetries = (a.joinedEmpty || abandonedHere) ? 0 : 1;
    }
    a.maxRetries = maxRetries;
    o.timeout = timeout;
    o.maxRetries = maxRetries;
}

QCoro::Task<> ApiClient::send(Attempt &a)
{
    // Limited over the whole answer by the attempt's time-out. The TLS trust
    // is read once, on a worker thread; the wait for it is not part
    // of the attempt.
    const RequestOptions &o = a.options;
    const std::weak_ptr<const char> life = m_life;
    if (!lumvarenTrustBuilt()) {
        co_await lumvarenTrustReady();
        if (life.expired())
            co_return; // nothing sent
    }
    WireResult &wire = a.wire;
    a.started = monoNow();
    const QString &upper = a.upper;
    const bool supported = upper == QLatin1String("GET") || upper == QLatin1String("POST")
                           || upper == QLatin1String("PUT") || upper == QLatin1String("DELETE");
    if (!supported) {
        wire.outcome = WireOutcome::Unsupported;
        wire.message = genericErrorText(QStringLiteral("Unsupported HTTP method: ") + a.method);
        co_return;
    }
    QNetworkRequest request(a.url);
    for (auto it = a.headers.cbegin(); it != a.headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    const bool sendsBody = upper != QLatin1String("GET") && a.body.has_value();
    a.client = PooledHttpClient::shared();
    QNetworkReply *reply = a.client->send(request, upper.toLatin1(), sendsBody ? JsonText::toBytes(*a.body) : QByteArray(),
                                          sendsBody);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    bool timedOut = false;
    if (!reply->isFinished()) {
        Timer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &Timer::timeout, reply, [reply, &timedOut] {
            if (reply->isFinished())
                return;
            timedOut = true;
            reply->abort();
        });
        if (o.capture) {
            auto capture = o.capture;
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capture] {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (status.isValid())
                    capture->status = status.toInt();
            });
        }
        // The body is taken as it comes, so that an answer over the bound
        // is dropped before it is held whole. The readers hold this attempt's
        // result: they end with the deadline, never outliving the attempt.
        if (sendsBody) {
            QObject::connect(reply, &QNetworkReply::uploadProgress, &deadline, [&wire](qint64 sent, qint64) {
                if (sent > 0)
                    wire.bodyMayHaveLeft = true;
            });
        }
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &deadline, [reply, &wire] {
            wire.bodyMayHaveLeft = true;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > kMaxAnswerBytes)
                dropOversized(reply, wire);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &deadline, [reply, &wire] {
            if (wire.tooLarge)
                return;
            readBounded(reply, wire);
            if (wire.body.size() > kMaxAnswerBytes)
                dropOversized(reply, wire);
        });
        deadline.start(a.attemptTimeout);
        WaitConnection wait;
        ReplyFinished ended(reply, &wait);
        co_await ended;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    wire.extraSends = std::max(0, PooledHttpClient::wireSends(reply) - 1);
    if (status.isValid()) {
        wire.status = status.toInt();
        if (o.capture)
            o.capture->status = wire.status;
    }
    if (timedOut) {
        wire.outcome = WireOutcome::TimedOut;
    } else if (wire.tooLarge) {
        wire.outcome = WireOutcome::Answered;
    } else if (PooledHttpClient::isConnectTimeout(reply)) {
        wire.outcome = WireOutcome::Transport;
        wire.message = QStringLiteral("%1 after %2 s")
                           .arg(QLatin1String(PooledHttpClient::kConnectTimeoutMessage))
                           .arg(PooledHttpClient::kConnectTimeout.count());
    } else if (error == QNetworkReply::ContentReSendError) {
        // The connection closed before the answer and Qt would have sent the
        // request again by itself; whether it goes again is the caller's.
        // (The body was read for sending.)
        wire.bodyMayHaveLeft = true;
        wire.outcome = WireOutcome::Transport;
        wire.message = QLatin1String(PooledHttpClient::kClosedBeforeAnswerMessage);
        wire.osLevel = true;
    } else if (error == QNetworkReply::SslHandshakeFailedError) {
        wire.outcome = WireOutcome::TlsFailed;
        wire.message = ClientError(ClientError::Kind::Other, QStringLiteral("HandshakeException: ") + reply->errorString())
                           .toString();
    } else if (error != QNetworkReply::NoError && isTransportError(error)
               && !(error == QNetworkReply::ProtocolInvalidOperationError && status.isValid())) {
        // (Qt reports an HTTP 400 or 418 answer as a protocol error; the
        // server did answer, and its body counts like any other.)
        wire.outcome = WireOutcome::Transport;
        wire.message = reply->errorString();
        // A protocol error is the connection's own failure, told as it is.
        wire.osLevel = isOsLevel(error) || (static_cast<int>(error) >= 301 && static_cast<int>(error) <= 399);
    } else {
        readBounded(reply, wire);
        wire.tooLarge = wire.body.size() > kMaxAnswerBytes;
        if (wire.tooLarge)
            wire.body = QByteArray();
        wire.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
}

std::optional<ApiResponse<std::any>> ApiClient::readAnswer(const Attempt &a, ApiResponse<std::any> &failure)
{
    const RequestOptions &o = a.options;
    const std::optional<Json> decoded =
        a.wire.tooLarge ? std::nullopt : JsonText::parse(bodyAsUtf8(a.wire.body, a.wire.contentType));
    if (!decoded) {
        failure = ApiResponse<std::any>(500, QStringLiteral("Invalid response format from server"));
        return std::nullopt;
    }
    if (!decoded->is_object()) {
        const QString text = ClientError(ClientError::Kind::Type,
                                         QStringLiteral("the answer is %1, not an object").arg(JsonRead::typeName(*decoded)))
                                 .toString();
        failure = ApiResponse<std::any>(500, QStringLiteral("Unexpected error: ") + text);
        return std::nullopt;
    }
    if (o.capture)
        o.capture->body = *decoded;
    if (o.pending) {
        o.pending->complete(*decoded);
        const Json *code = JsonRead::find(*decoded, "code");
        const bool zero = code && code->is_number_integer() && code->get<qint64>() == 0;
        if (!zero)
            removeIfStored(o.pending);
    }
    try {
        return completeResponse(*decoded, a.convert, a.method, a.path);
    } catch (const ClientError &e) {
        failure = ApiResponse<std::any>(500, e.kind() == ClientError::Kind::Format
                                                 ? QStringLiteral("Invalid response format from server")
                                                 : QStringLiteral("Unexpected error: ") + e.toString());
    } catch (const std::exception &e) {
        failure = ApiResponse<std::any>(500, QStringLiteral("Unexpected error: ")
                                                 + genericErrorText(ClientError::describe(e)));
    }
    return std::nullopt;
}

QCoro::Task<ApiResponse<std::any>> ApiClient::answerFailedExchange(const Attempt &a)
{
    // An unsupported method or a failed handshake ends the call; a transport
    // error may be re-sent on a fresh connection once, then retried like a
    // time-out.
    const RequestOptions &o = a.options;
    const WireResult &wire = a.wire;
    if (wire.outcome == WireOutcome::Unsupported || wire.outcome == WireOutcome::TlsFailed) {
        co_return co_await finalFailure(a, ApiResponse<std::any>(500, QStringLiteral("Unexpected error: ") + wire.message),
                                        std::nullopt, std::nullopt);
    }

    const QString attemptsDetail = QStringLiteral("Request timeout after %1 attempts").arg(a.maxRetries + 1);
    // A call sent at most once whose body may have reached the server ends
    // here: sending it again could, say, create a second account.
    if (o.sentAtMostOnce && wire.bodyMayHaveLeft) {
        logLine(QStringLiteral("[ApiClient] %1 %2 not sent again: it may have reached the server").arg(a.upper, a.path));
        if (wire.outcome == WireOutcome::Transport) {
            // Told like any other broken exchange: the connection's own
            // failure with its message, else the server's.
            const ApiResponse<std::any> answer(-1, QStringLiteral("Network error: ") + wire.message);
            if (wire.osLevel)
                co_return co_await finalFailure(a, answer, DiscoveryFailureReason::noNetwork, wire.message);
            co_return co_await finalFailure(a, answer, DiscoveryFailureReason::serverUnreachable, wire.message);
        }
        co_return co_await finalFailure(a, ApiResponse<std::any>(408, QStringLiteral("Request timeout")),
                                        DiscoveryFailureReason::serverUnreachable,
                                        o.attempt == 0 ? QStringLiteral("Request timeout after 1 attempt")
                                                       : QStringLiteral("Request timeout after %1 attempts").arg(o.attempt + 1));
    }
    if (wire.outcome == WireOutcome::Transport) {
        const bool connectTimeout = wire.message.startsWith(QLatin1String(PooledHttpClient::kConnectTimeoutMessage));
        const auto remaining = a.attemptTimeout - (monoNow() - a.started);
        // Qt's own re-sends (a request without a body, on a new connection)
        // were attempts of this call: they take the fresh-connection re-send
        // and count against the retry budget.
        const int attemptsUsed = o.attempt + wire.extraSends;
        if (o.attempt == 0 && wire.extraSends == 0 && o.retry && !o.freshConnectionRetried && !connectTimeout
            && remaining >= kMinFreshResend) {
            // The pooled connection may be stale: drop that pool and send
            // again at once with what is left of this attempt's time.
            logLine(QStringLiteral("[ApiClient] %1 %2 re-sent on a fresh connection").arg(a.upper, a.path));
            PooledHttpClient::resetShared(a.client.data());
            RequestOptions next = o;
            next.attemptTimeout = remaining;
            next.freshConnectionRetried = true;
            next.quick = false;
            co_return co_await requestAny(a.path, a.convert, a.method, next);
        }
        ApiResponse<std::any> answer(-1, QStringLiteral("Network error: ") + wire.message);
        if (connectTimeout) {
            // The pool may hold a connection that never gets set up: the
            // next attempt starts on a fresh one.
            PooledHttpClient::resetShared(a.client.data());
        }
        if (o.retry && attemptsUsed < a.maxRetries) {
            Attempt counted = a;
            counted.options.attempt = attemptsUsed;
            co_return co_await retryLater(std::move(counted));
        }
        if (connectTimeout || !wire.osLevel)
            co_return co_await finalFailure(a, answer, DiscoveryFailureReason::serverUnreachable, attemptsDetail);
        co_return co_await finalFailure(a, answer, DiscoveryFailureReason::noNetwork, wire.message);
    }

    // The attempt's time ran out.
    if (o.retry && o.attempt < a.maxRetries) {
        co_return co_await retryLater(a);
    }
    co_return co_await finalFailure(a, ApiResponse<std::any>(408, QStringLiteral("Request timeout")),
                                    DiscoveryFailureReason::serverUnreachable, attemptsDetail);
}

QCoro::Task<ApiResponse<std::any>> ApiClient::retryLater(Attempt a)
{
    // Before attempt n + 1 (n from 0): 2, 4, 6 s. A retry runs every step
    // again with the whole attempt time; quick and the re-send do not pass on.
    const std::weak_ptr<const char> life = m_life;
    co_await Async::delay(kRetryBackoffStep * (a.options.attempt + 1));
    if (life.expired())
        co_return clientClosed();
    RequestOptions next = a.options;
    next.attempt = a.options.attempt + 1;
    next.quick = false;
    next.attemptTimeout.reset();
    next.freshConnectionRetried = false;
    co_return co_await requestAny(a.path, a.convert, a.method, next);
}

QCoro::Task<ApiResponse<std::any>> ApiClient::finalFailure(const Attempt &a, ApiResponse<std::any> answer,
                                                           std::optional<DiscoveryFailureReason> reason,
                                                           std::optional<QString> detail)
{
    abandonPending(a.options.pending);
    if (reason && a.options.reportFailures)
        reportFailure(*reason, detail);
    logLine(QStringLiteral("[ApiClient] %1 %2 failed with %3").arg(a.method.toUpper(), a.path).arg(answer.code));
    co_return answer;
}

ApiResponse<std::any> ApiClient::completeResponse(const Json &body, const AnyConverter &convert, const QString &method,
                                                  const QString &path)
{
    ApiResponse<std::any> response = ApiResponse<std::any>::fromJson(body, convert);
    for (const auto &intercept : std::as_const(m_responseInterceptors))
        response = intercept(std::move(response));
    if (response.code != 0)
        handleUnauthorized(response, method, path);
    return response;
}

void ApiClient::handleUnauthorized(const ApiResponse<std::any> &response, const QString &method, const QString &path)
{
    if (response.code == 401 && method.toUpper() == QLatin1String("POST") && path == QLatin1String("/member")
        && m_onUnauthorized)
        m_onUnauthorized();
}

// ---------------------------------------------------------------------------
// Cache

std::optional<QString> ApiClient::cacheKeyFor(const QString &method, const QString &path, const std::optional<Json> &body)
{
    return CacheKeys::keyFor(method, path, body);
}

bool ApiClient::isUserScoped(const QString &key)
{
    return CacheKeys::isUserScoped(key);
}

const QList<QPair<QString, QString>> &ApiClient::cacheSections()
{
    return CacheKeys::sections();
}

std::shared_ptr<PendingRequest> ApiClient::lookupCached(const QString &key)
{
    const auto it = m_pending.find(key);
    if (it == m_pending.end())
        return nullptr;
    const std::shared_ptr<PendingRequest> entry = it.value();
    const bool old = monoNow() - entry->createdAt > std::chrono::milliseconds(kCacheLifetime);
    const bool otherUser = isUserScoped(key) && entry->token != m_token;
    if (old || otherUser) {
        m_pending.erase(it);
        return nullptr;
    }
    return entry;
}

void ApiClient::dropUserScopedOnWrite(const QString &method)
{
    if (method.toUpper() == QLatin1String("GET"))
        return;
    if (!m_windowOpen && m_pending.isEmpty())
        return;
    m_windowOpen = false;
    invalidateUserCache();
}

void ApiClient::invalidateUserCache()
{
    for (const auto &[key, section] : CacheKeys::sections()) {
        if (CacheKeys::isUserScoped(key))
            m_pending.remove(key);
    }
    ++m_cacheGeneration;
}

void ApiClient::abandonPending(const std::shared_ptr<PendingRequest> &entry)
{
    if (!entry || entry->isCompleted())
        return;
    entry->complete(std::nullopt);
    if (m_windowOpen && m_network.endpoint())
        m_abandoned.insert(entry->key, *m_network.endpoint());
    removeIfStored(entry);
}

ApiResponse<std::any> ApiClient::clientClosed()
{
    return ApiResponse<std::any>(-1, QStringLiteral("Request cancelled: the client was closed"));
}

void ApiClient::removeIfStored(const std::shared_ptr<PendingRequest> &entry)
{
    const auto it = m_pending.find(entry->key);
    if (it != m_pending.end() && it.value() == entry)
        m_pending.erase(it);
}

void ApiClient::clearPending()
{
    m_pending.clear();
    m_abandoned.clear();
    ++m_cacheGeneration;
}

void ApiClient::beginBootstrapWindow()
{
    clearPending();
    m_windowOpen = true;
    if (m_bootstrapDone)
        m_bootstrapDone->open();
    m_bootstrapDone = std::make_shared<Latch>();
    m_bootstrapDeadline = monoNow() + std::chrono::milliseconds(kBootstrapWait);
}

void ApiClient::releaseBootstrapWaiters()
{
    if (m_bootstrapDone)
        m_bootstrapDone->open();
}

void ApiClient::endBootstrapWindow()
{
    m_windowOpen = false;
    releaseBootstrapWaiters();
}

QCoro::Task<> ApiClient::waitForBootstrap()
{
    if (!m_windowOpen || !m_bootstrapDone || m_bootstrapDone->isOpen() || !m_bootstrapDeadline)
        co_return;
    const auto left = std::min(std::chrono::milliseconds(kBootstrapWait), *m_bootstrapDeadline - monoNow());
    if (left <= 0ms)
        co_return;
    const std::shared_ptr<Latch> done = m_bootstrapDone;
    Timer timer;
    timer.setSingleShot(true);
    Latch over;
    QObject::connect(&timer, &Timer::timeout, &over, &Latch::open);
    QObject::connect(done.get(), &Latch::opened, &over, &Latch::open);
    timer.start(left);
    co_await over.wait();
}

void ApiClient::storeCompleted(const QString &key, const Json &body)
{
    auto entry = std::make_shared<PendingRequest>(key, m_token, monoNow());
    entry->complete(body);
    m_pending.insert(key, entry);
}

void ApiClient::resetForTests()
{
    m_token.reset();
    m_roomId.reset();
    m_routeModeGlobal = false;
    m_onUnauthorized = nullptr;
    m_requestInterceptors.clear();
    m_responseInterceptors.clear();
    m_pending.clear();
    m_abandoned.clear();
    m_windowOpen = false;
    if (m_bootstrapDone)
        m_bootstrapDone->open();
    m_bootstrapDone.reset();
    m_bootstrapDeadline.reset();
    m_cacheGeneration = 0;
    m_bootstrap.reset();
}
