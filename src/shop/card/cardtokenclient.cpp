/*
 * Sends one card to the processor as a form post and turns the reply into a token or an error
 * text. createToken() first checks the key, the host through endpointFor() and the expiry, so a
 * refusal there costs no network call. It then posts formBody() and waits for the reply. What
 * follows the wait sorts the outcomes: no HTTP status, an answer that is not a JSON object, status
 * 200 with or without an id, and the other statuses.
 */
#include "cardtokenclient.h"

#include "appsettings.h"
#include "applocalizations.h"
#include "cardbrand.h"
#include "json.h"
#include "logcategories.h"
#include "pooledhttpclient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroSignal>

namespace {

constexpr int kTransferTimeoutMs = 30000;

} // namespace

CardTokenClient::CardTokenClient(QObject *parent)
    : QObject(parent)
    , m_host(AppSettings::instance().string(QString::fromLatin1(AppSettings::CardProcessorHost)))
{
}

QUrl CardTokenClient::endpointFor(const QString &host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A host without a scheme gets https; one that names a scheme keeps it, so plain http reaches
    // the check below and is refused. StrictMode makes malformed text invalid instead of repairing
    // it.
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed,
                   QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment() || (!url.path().isEmpty() && url.path() != u"/"))
        return {};
    QUrl endpoint = url;
    // Only the path is set, so a port given with the host stays.
    endpoint.setPath(QStringLiteral("/v1/tokens"));
    return endpoint;
}

QByteArray CardTokenClient::formBody(const QString &number, const QString &month, const QString &year,
                                     const QString &cvc)
{
    const std::pair<const char *, const QString *> fields[] = {
        {"card[number]", &number}, {"card[exp_month]", &month}, {"card[exp_year]", &year}, {"card[cvc]", &cvc}};
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Encoding turns the brackets of "card[number]" into %5B and %5D, and a & or = inside a
        // value cannot split the fields.
        body += QUrl::toPercentEncoding(QString::fromLatin1(name)) + '=' + QUrl::toPercentEncoding(*value);
    }
    return body;
}

// The arguments are taken by value because the coroutine outlives the caller's own strings while
// it waits.
QCoro::Task<CardTokenResult> CardTokenClient::createToken(QString publishableKey, QString number, QString expiry,
                                                          QString cvc)
{
    AppLocalizations *texts = AppLocalizations::instance();
    if (publishableKey.isEmpty())
        co_return CardTokenResult{std::nullopt, texts->paymentConfigurationError()};
    const QUrl endpoint = endpointFor(m_host);
    if (endpoint.isEmpty()) {
        // Card data goes only to an https processor host.
        qCWarning(lcPayment).noquote() << "[Payment] createStripeToken: no https card processor host is set";
        co_return CardTokenResult{std::nullopt, texts->paymentConfigurationError()};
    }
    const QStringList parts = expiry.split(u'/');
    if (parts.size() != 2)
        co_return CardTokenResult{std::nullopt, texts->invalidExpiryDate()};
    const QString month = parts[0].trimmed();
    QString year = parts[1].trimmed();
    // CardForm keeps two digits, so "30" becomes "2030"; a year of another length is sent as it
    // is.
    if (year.size() == 2)
        year.prepend(QStringLiteral("20"));

    QNetworkRequest request(endpoint);
    request.setRawHeader("Authorization", "Bearer " + publishableKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kTransferTimeoutMs);
    if (!m_client)
        m_client = PooledHttpClient::create(this);

    qCInfo(lcPayment).noquote() << "[Payment] createStripeToken: submitting card to Stripe";
    QNetworkReply *reply = m_client->send(request, QByteArrayLiteral("POST"),
                                          formBody(CardBrand::digitsOf(number), month, year, cvc.trimmed()), true);
    QPointer<QNetworkReply> guard(reply);
    // A reply that has already finished will not emit finished again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // The reply may have been destroyed during the wait; the raw pointer is good only while guard
    // is set. Nothing past the wait reads a member of this object.
    if (!guard)
        co_return CardTokenResult{std::nullopt, texts->failedProcessCard()};
    // Deletion waits for the event loop, so the reads below still work.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCInfo(lcPayment).noquote() << QStringLiteral("[Payment] createStripeToken response: statusCode=%1").arg(status);
    // Without an HTTP response the attribute is empty and toInt() gives 0.
    if (status == 0) {
        // No answer at all: the network's own description, which names no card data.
        const QString why = reply->errorString();
        qCWarning(lcPayment).noquote() << "[Payment] createStripeToken error:" << why;
        co_return CardTokenResult{std::nullopt, texts->failedProcessCard() + QStringLiteral(": ") + why};
    }
    const std::optional<Json> answer = JsonText::parse(reply->readAll());
    if (!answer || !answer->is_object()) {
        qCWarning(lcPayment).noquote() << "[Payment] createStripeToken error: the answer is not a JSON object";
        co_return CardTokenResult{std::nullopt, texts->failedProcessCard() + QStringLiteral(": the answer is not JSON")};
    }
    if (status == 200) {
        const auto id = answer->find("id");
        if (id != answer->end() && id->is_string() && !id->get<std::string>().empty())
            co_return CardTokenResult{QString::fromStdString(id->get<std::string>()), {}};
        // A token answer without a token is a failure, not a wait.
        qCWarning(lcPayment).noquote() << "[Payment] createStripeToken error: no token in the answer";
        co_return CardTokenResult{std::nullopt, texts->failedProcessCard()};
    }
    // The general text stands unless the answer holds error.message as a string.
    QString message = texts->failedProcessCard();
    const auto error = answer->find("error");
    if (error != answer->end() && error->is_object()) {
        const auto text = error->find("message");
        if (text != error->end() && text->is_string())
            message = QString::fromStdString(text->get<std::string>());
    }
    qCWarning(lcPayment).noquote() << "[Payment] createStripeToken error:" << message;
    co_return CardTokenResult{std::nullopt, message};
}

#include "moc_cardtokenclient.cpp"
