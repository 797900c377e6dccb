/*
 * Turns a failed answer's code and message, or a thrown error's text, into a catalogue text by
 * searching for English phrases. Where there is a code, the server's specific promo and balance
 * texts are tried first, then the connection texts, and a general text comes last. The error
 * functions built on this order therefore never hand the raw message back. No state is kept
 * between calls.
 */
#include "paymenttexts.h"

#include "applocalizations.h"

#include <initializer_list>

namespace PaymentTexts {

namespace {

// The search is case-sensitive, so callers lower-case the text first and the phrases must be lower
// case too.
bool containsAny(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *p : phrases) {
        if (text.contains(QLatin1String(p)))
            return true;
    }
    return false;
}

} // namespace

QString stripErrorPrefix(const QString &message)
{
    const QString m = message.trimmed();
    // The first matching tag ends the search, so only one is removed: "BadRequest: NotFound: x"
    // becomes "NotFound: x".
    for (const char *prefix : {"BadRequest:", "Unauthorized:", "Forbidden:", "NotFound:", "TooManyRequests:",
                               "ServiceUnavailable:", "InternalServerError"}) {
        const QLatin1String p(prefix);
        if (m.startsWith(p, Qt::CaseInsensitive))
            return m.mid(p.size()).trimmed();
    }
    return m;
}

QString serverMessageText(qint64 code, const QString &message)
{
    // Empty tells the callers to try their next source, so with these codes a mention of a promo
    // or balance in the message has no effect.
    if (code == 401 || code == 403 || code == 429)
        return {};
    const QString t = stripErrorPrefix(message).toLower();
    if (t.isEmpty())
        return {};
    const AppLocalizations &l = *AppLocalizations::instance();
    const bool balanceOrWallet = containsAny(t, {"balance", "wallet"});
    // This must precede the plain promo test below, which would otherwise report a promo that
    // clashes with the wallet as an invalid code.
    if (t.contains(QLatin1String("promo")) && balanceOrWallet)
        return l.promoNotWithBalance();
    if ((t.contains(QLatin1String("insufficient")) && balanceOrWallet) || t.contains(QLatin1String("no wallet available")))
        return l.insufficientBalance();
    if (t.contains(QLatin1String("promo")))
        return l.promoCodeInvalid();
    return {};
}

bool isNetworkFailure(const QString &text)
{
    const QString t = text.toLower();
    return containsAny(t, {"timeout", "unable to connect", "connection", "network", "handshake", "ssl", "tls",
                           "empty response", "invalid response"})
           || (t.contains(QLatin1String("server")) && t.contains(QLatin1String("unavailable")));
}

QString networkFailureText(const QString &text)
{
    const QString t = text.toLower();
    const AppLocalizations &l = *AppLocalizations::instance();
    // The order goes from specific to general: "connection timeout" ends here, and "secure
    // connection failed" has to meet the secure test before the bare "connection" one.
    if (t.contains(QLatin1String("timeout")))
        return l.requestTimedOut();
    if (containsAny(t, {"unable to connect", "connection refused"}))
        return l.unableToConnectServer();
    if (containsAny(t, {"secure connection", "handshake", "ssl", "tls"}))
        return l.secureConnectionFailed();
    if (t.contains(QLatin1String("empty response")))
        return l.emptyServerResponse();
    if (containsAny(t, {"invalid response", "format"}))
        return l.invalidServerResponse();
    if (containsAny(t, {"network", "connection"}))
        return l.connectionFailed();
    if (t.contains(QLatin1String("server")) && containsAny(t, {"unavailable", "may be"}))
        return l.serverMayBeUnavailable();
    // Any text that passed isNetworkFailure has matched a branch above, so this answers only
    // direct calls with other text.
    return l.checkInternetConnection();
}

QString errorText(qint64 code, const QString &message)
{
    if (QString specific = serverMessageText(code, message); !specific.isEmpty())
        return specific;
    if (isNetworkFailure(message))
        return networkFailureText(message);
    return AppLocalizations::instance()->paymentNotCompleted();
}

QString exceptionText(const QString &error)
{
    if (isNetworkFailure(error))
        return networkFailureText(error);
    return AppLocalizations::instance()->paymentNotCompleted();
}

QString promoFailureText(qint64 code, const QString &message)
{
    const QString specific = serverMessageText(code, message);
    if (!specific.isEmpty())
        return specific;
    if (isNetworkFailure(message))
        return networkFailureText(message);
    // The code alone decides only once the message gave nothing, so a 400 that mentions a timeout
    // still gets the time-out text.
    if (code == 400 || code == 404)
        return AppLocalizations::instance()->promoCodeInvalid();
    return AppLocalizations::instance()->paymentNotCompleted();
}

bool isMethodValidationError(const QString &text)
{
    const QString t = text.toLower();
    return containsAny(t, {"invalid payment_method", "payment_method_data", "must be one of", "validation error"})
           || (t.contains(QLatin1String("method")) && t.contains(QLatin1String("min")));
}

} // namespace PaymentTexts
