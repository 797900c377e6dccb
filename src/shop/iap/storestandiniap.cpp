/*
 * Buys a product by posting its id to an https host and reading the verification text from the
 * JSON answer. The constructor settles the endpoint once and leaves it empty for a host it
 * refuses; initialize() reports that, and purchase() returns nothing without touching the network.
 * Any failed step of a purchase also ends in nothing.
 */
#include "storestandiniap.h"

#include "json.h"
#include "logcategories.h"
#include "pooledhttpclient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroSignal>

std::unique_ptr<AppleIapService> AppleIapService::storeStandIn(const QString &host)
{
    return std::make_unique<StoreStandInIap>(host);
}

StoreStandInIap::StoreStandInIap(const QString &host, QObject *parent)
    : QObject(parent)
{
    const QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.userInfo().isEmpty()) {
        m_endpoint = url;
        // Path, query and fragment given with the host are replaced or dropped; a port is kept.
        m_endpoint.setPath(QStringLiteral("/v1/purchases"));
        m_endpoint.setQuery(QString());
        m_endpoint.setFragment(QString());
    }
}

QCoro::Task<bool> StoreStandInIap::initialize()
{
    if (m_endpoint.isEmpty())
        qCWarning(lcPayment).noquote() << "[AppleIAP] the store stand-in is not an https host";
    co_return !m_endpoint.isEmpty();
}

QCoro::Task<std::optional<QString>> StoreStandInIap::purchase(QString productId)
{
    if (m_endpoint.isEmpty())
        co_return std::nullopt;
    if (!m_client)
        m_client = PooledHttpClient::create(this);
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(30000);
    const Json body = {{"product_id", productId.toStdString()}};
    QNetworkReply *reply = m_client->send(request, QByteArrayLiteral("POST"), QByteArray::fromStdString(body.dump()), true);
    QPointer<QNetworkReply> guard(reply);
    // Waiting on a reply that has already finished would never end, as the signal does not come
    // twice.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    if (!guard)
        co_return std::nullopt;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::optional<Json> answer = JsonText::parse(reply->readAll());
    // The order matters: answer must hold an object before contains() is asked, and contains()
    // must pass before [] reads the key from a const value.
    if (status != 200 || !answer || !answer->is_object() || !answer->contains("verification")
        || !(*answer)["verification"].is_string()) {
        qCInfo(lcPayment).noquote() << QStringLiteral("[AppleIAP] purchase not completed: status=%1").arg(status);
        co_return std::nullopt;
    }
    co_return QString::fromStdString((*answer)["verification"].get<std::string>());
}

#include "moc_storestandiniap.cpp"
