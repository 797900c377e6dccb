/*
 * Answers the token request of a card form on the processor's own host. createToken() checks the
 * key, the content type and then the card fields, and the first check that fails decides the
 * answer. A request that passes gets a token from issueToken(), which notes it in m_tokens under
 * the current key, where issued() later looks it up.
 */
#include "processordata.h"

#include "backenddata.h"
#include "backendpeer.h"
#include "peerrequest.h"
#include "peerresponse.h"
#include "testhosts.h"

#include <QRandomGenerator>
#include <QUrl>

namespace {

// The type is "card_error" for every status, the 401 for a wrong key included.
PeerResponse processorError(int status, const QString &message)
{
    const Json body = {{"error", {{"type", "card_error"}, {"message", message.toStdString()}}}};
    PeerResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

// Counting from the right, every second digit is doubled, less 9 if that exceeds 9, and the sum
// must divide by 10. For 4000000000000002 the 2 counts as it is and the 4 becomes 8, which makes
// 10, so it passes. Anything but a digit fails.
bool luhn(const QString &digits)
{
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i].digitValue();
        if (d < 0)
            return false;
        if (i % 2 == 1)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

} // namespace

// `data` becomes the QObject parent and so deletes this object. The route handler captures `this`
// and must not be called after that.
ProcessorData::ProcessorData(BackendData &data, BackendPeer *peer)
    : QObject(&data)
    , m_key(QStringLiteral("pk_test_SECRET-%1").arg(QRandomGenerator::global()->generate64(), 0, 16))
{
    peer->route(TestHosts::cardProcessorHost(), QStringLiteral("POST"), QStringLiteral("/v1/tokens"),
                [this](const PeerRequest &r) { return createToken(r); });
}

QString ProcessorData::issueToken()
{
    const QString token = QStringLiteral("tok_SECRET-%1").arg(m_next++);
    m_tokens.insert(token, m_key);
    return token;
}

PeerResponse ProcessorData::createToken(const PeerRequest &request)
{
    if (request.header(QStringLiteral("Authorization")) != QStringLiteral("Bearer ") + m_key)
        return processorError(401, QStringLiteral("Invalid API Key provided."));
    if (!request.header(QStringLiteral("Content-Type")).startsWith(QLatin1String("application/x-www-form-urlencoded")))
        return processorError(400, QStringLiteral("Invalid request."));
    QHash<QString, QString> form;
    // Split before decoding, so an encoded "&" or "=" inside a value survives. "card%5Bcvc%5D=123"
    // is stored under "card[cvc]"; a pair without a name or without "=" is dropped.
    for (const QByteArray &pair : request.body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            form.insert(QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    const auto field = [&form](const char *name) { return form.value(QString::fromLatin1(name)); };
    const QString number = field("card[number]");
    const int month = field("card[exp_month]").toInt();
    const QString year = field("card[exp_year]");
    const QString cvc = field("card[cvc]");
    // Tested ahead of the date and the security code, so this number is declined whatever those
    // fields hold.
    if (number == QLatin1String(kDeclineNumber))
        return processorError(402, QString::fromLatin1(kDeclineMessage));
    if (!luhn(number))
        return processorError(402, QStringLiteral("Your card number is incorrect."));
    // toInt() gives 0 for a missing or unreadable month, which the lower bound catches. Of the
    // year only the length is checked.
    if (month < 1 || month > 12 || year.size() != 4)
        return processorError(402, QStringLiteral("Your card's expiration date is invalid."));
    if (cvc.size() < 3 || cvc.size() > 4)
        return processorError(402, QStringLiteral("Your card's security code is invalid."));
    Json answer = {{"object", "token"}, {"type", "card"}, {"card", {{"last4", number.right(4).toStdString()}}}};
    if (!m_withoutId) {
        answer["id"] = issueToken().toStdString();
    }
    PeerResponse r;
    r.body = QByteArray::fromStdString(answer.dump());
    return r;
}

#include "moc_processordata.cpp"
