#include "discoveryhttp.h"

#include "async.h"
#include "clock.h"
#include "pooledhttpclient.h"
#include "tls.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Ends a reply that runs on without a reader: on its own end, at its
// deadline, or when its body grows too large.
void dropWhenDone(QNetworkReply *reply)
{
    if (reply->isFinished()) {
        reply->deleteLater();
        return;
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace

namespace DiscoveryHttp {

QCoro::Task<Answer> get(QUrl url, std::chrono::milliseconds limit, bool headOnly)
{
    Answer answer;
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        answer.error = QStringLiteral("Invalid URL: %1").arg(url.toString());
        co_return answer;
    }
    co_await lumvarenTrustReady(); // read once, on a worker thread
    QNetworkRequest request(url);
    QNetworkReply *reply = PooledHttpClient::shared()->send(request, "GET");

    // The deadline lives with the reply: it also ends a body that is still
    // being dropped after the head was handed over.
    auto *deadline = new Timer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &Timer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty("lumvarenTimedOut", true);
        reply->abort();
    });
    deadline->start(limit);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxBody && !reply->isFinished()) {
            reply->setProperty("lumvarenTooLarge", true);
            reply->abort();
        }
    });

    if (!reply->isFinished()) {
        Latch ready;
        QObject::connect(reply, &QNetworkReply::finished, &ready, &Latch::open);
        if (headOnly) {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &ready, [reply, &ready] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                    ready.open();
            });
        }
        co_await ready.wait();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool timedOut = reply->property("lumvarenTimedOut").toBool();
    const bool tooLarge = reply->property("lumvarenTooLarge").toBool();
    if (timedOut) {
        answer.error = QStringLiteral("TimeoutException: no answer within %1 ms").arg(limit.count());
    } else if (tooLarge) {
        answer.error = QStringLiteral("the answer is larger than %1 bytes").arg(kMaxBody);
    } else if (!status.isValid()) {
        answer.error = QStringLiteral("SocketException: ") + reply->errorString();
    } else {
        answer.status = status.toInt();
        if (reply->hasRawHeader("Location"))
            answer.location = QString::fromUtf8(reply->rawHeader("Location"));
        if (!reply->isFinished()) {
            dropWhenDone(reply);
            co_return answer;
        }
        const int error = static_cast<int>(reply->error());
        const bool broken = (error >= 1 && error <= 199) || (error >= 301 && error <= 399);
        if (broken) {
            // The head came, then the connection broke: the body is not whole.
            answer.status.reset();
            answer.error = QStringLiteral("SocketException: ") + reply->errorString();
        } else {
            answer.body = reply->readAll();
        }
    }
    reply->deleteLater();
    co_return answer;
}

} // namespace DiscoveryHttp
