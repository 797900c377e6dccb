#include "pooledhttpclient.h"

#include "clock.h"
#include "startuptrace.h"
#include "tls.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

QPointer<PooledHttpClient> g_shared;

constexpr const char *kConnectTimedOutProperty = "lumvarenConnectTimedOut";
constexpr const char *kWireSendsProperty = "lumvarenWireSends";

// A request body that can be read once. Qt sends a request again on its own
// when the connection closes before the answer begins, after rewinding the
// body; this body refuses the rewind once it has been read, so Qt ends the
// reply with ContentReSendError instead and the caller decides whether to
// send again.
class OnceReadBody : public QIODevice
{
public:
    OnceReadBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_read && QIODevice::reset(); }
    bool seek(qint64 pos) override { return (!m_read || pos == this->pos()) && QIODevice::seek(pos); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - pos());
        if (n <= 0)
            return n < 0 ? -1 : 0;
        m_read = true;
        std::memcpy(out, m_data.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_read = false;
};

QString traceTarget(const QByteArray &method, const QUrl &url)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + url.host() + url.path();
}

} // namespace

PooledHttpClient::PooledHttpClient(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{
    m_nam->setProxy(lumvarenProxy());
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_nam->setAutoDeleteReplies(false);
}

PooledHttpClient::~PooledHttpClient() = default;

PooledHttpClient *PooledHttpClient::shared()
{
    if (!g_shared)
        g_shared = create();
    return g_shared;
}

PooledHttpClient *PooledHttpClient::create(QObject *parent)
{
    return new PooledHttpClient(parent);
}

bool PooledHttpClient::hasShared()
{
    return !g_shared.isNull();
}

void PooledHttpClient::resetShared(PooledHttpClient *seen)
{
    if (seen && seen != g_shared)
        return;
    PooledHttpClient *old = g_shared;
    g_shared = nullptr;
    if (old)
        old->retire();
}

namespace {
int g_inFlightEverywhere = 0; // UI thread only
} // namespace

int PooledHttpClient::inFlightEverywhere()
{
    return g_inFlightEverywhere;
}

QNetworkReply *PooledHttpClient::send(QNetworkRequest request, const QByteArray &method, const QByteArray &body,
                                      bool hasBody)
{
    // The start-up marks are made once per process: after them a request
    // pays a look-up, not the building of their texts.
    static const QString sentLabel = QStringLiteral("first request sent");
    static const QString responseLabel = QStringLiteral("first response");
    if (!StartupTrace::elapsedOf(sentLabel))
        StartupTrace::mark(sentLabel, traceTarget(method, request.url()));
    const bool traceResponse = !StartupTrace::elapsedOf(responseLabel);

    request.setSslConfiguration(lumvarenSslConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         static_cast<int>(kIdleTimeout.count()));

    ++m_inFlight;
    ++g_inFlightEverywhere;
    QNetworkReply *reply = nullptr;
    if (hasBody) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *device = new OnceReadBody(body, nullptr);
        reply = m_nam->sendCustomRequest(request, method, device);
        device->setParent(reply);
    } else {
        reply = m_nam->sendCustomRequest(request, method);
    }

    // Every request gets its own connection time-out, from the moment it is
    // handed over until it is on its way: a request that waits behind a
    // connection that never gets set up fails in time like the first one.
    auto *connectTimer = new Timer(reply);
    connectTimer->setSingleShot(true);
    connectTimer->start(kConnectTimeout);
    // A request without a body may still be sent again by Qt on a new
    // connection; each time it goes out is counted for the caller's budget.
    connect(reply, &QNetworkReply::requestSent, connectTimer, [reply, connectTimer] {
        connectTimer->stop();
        reply->setProperty(kWireSendsProperty, reply->property(kWireSendsProperty).toInt() + 1);
    });
    connect(reply, &QNetworkReply::metaDataChanged, connectTimer, [reply, connectTimer, traceResponse] {
        connectTimer->stop();
        if (!traceResponse)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            StartupTrace::mark(responseLabel, QStringLiteral("HTTP %1").arg(status.toInt()));
    });
    connect(connectTimer, &Timer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(kConnectTimedOutProperty, true);
        reply->abort();
    });

    // The count covers the whole exchange, body included: closing the pool
    // while a body still streams would cut it off.
    auto done = std::make_shared<bool>(false);
    auto finish = [this, done] {
        if (*done)
            return;
        *done = true;
        ended();
    };
    connect(reply, &QNetworkReply::finished, this, finish);
    ++m_alive;
    connect(reply, &QObject::destroyed, this, [this, finish] {
        finish();
        --m_alive;
        deleteWhenUnused();
    });
    return reply;
}

void PooledHttpClient::ended()
{
    --m_inFlight;
    --g_inFlightEverywhere;
    closeIfIdle();
}

bool PooledHttpClient::isConnectTimeout(const QNetworkReply *reply)
{
    return reply && reply->property(kConnectTimedOutProperty).toBool();
}

int PooledHttpClient::wireSends(const QNetworkReply *reply)
{
    return reply ? reply->property(kWireSendsProperty).toInt() : 0;
}

void PooledHttpClient::retire()
{
    m_retired = true;
    closeIfIdle();
}

void PooledHttpClient::closeIfIdle()
{
    if (!m_retired || m_closed || m_inFlight >= 1)
        return;
    close();
}

void PooledHttpClient::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Nothing runs on it any more: its idle connections are closed.
    m_nam->clearConnectionCache();
    emit closed();
    deleteWhenUnused();
}

void PooledHttpClient::deleteWhenUnused()
{
    // A retired client has no owner but its replies: it goes once it is closed
    // and the last reply its callers held is gone (replies die with it).
    if (m_closed && m_retired && m_alive == 0 && !parent())
        deleteLater();
}

#include "moc_pooledhttpclient.cpp"
