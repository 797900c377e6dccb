#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PooledHttpClient;

// What a token request came to: the card processor's token, or the text the
// payment sheet shows instead.
struct CardTokenResult
{
    std::optional<QString> token;
    QString error;
};

// Exchanges the card form's fields for a card token at the card processor:
// one POST to "/v1/tokens" on the installation's processor host, over https
// with TLS verified, on a client of its own (none of the backend's headers).
// Card data goes nowhere else: no log line, file or error text holds the
// number, expiry, CVC, key or token.
class CardTokenClient : public QObject
{
    Q_OBJECT
public:
    explicit CardTokenClient(QObject *parent = nullptr);

    // The processor host; the installation's setting by default. A bare host
    // (with an optional port) or an https address; anything else is refused.
    void setProcessorHost(const QString &host) { m_host = host; }

    QCoro::Task<CardTokenResult> createToken(QString publishableKey, QString number, QString expiry,
                                             QString cvc);

    // The token endpoint for `host`, or an empty URL when the host is not one
    // card data may go to (no host, another scheme than https, a path, user
    // info, a query).
    static QUrl endpointFor(const QString &host);
    // The form body: card[number], card[exp_month], card[exp_year],
    // card[cvc], names and values percent-encoded.
    static QByteArray formBody(const QString &number, const QString &month, const QString &year, const QString &cvc);

private:
    QString m_host;
    QPointer<PooledHttpClient> m_client;
};
