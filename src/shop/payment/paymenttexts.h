#pragma once

#include <QString>

// The payment sheet's user messages for failed answers and thrown errors,
// and the test for a payment method the backend refuses. The texts come from
// the current catalogue.
namespace PaymentTexts {

// A failed answer (non-zero code, or no data): the specific text of the
// server's message, else a connection text, else the general failure text.
QString errorText(qint64 code, const QString &message);
// A thrown error's text: a connection text, else the general failure text.
QString exceptionText(const QString &error);
// The promo and balance texts the server's message stands for; empty for 401,
// 403 and 429 and for messages that say nothing specific.
QString serverMessageText(qint64 code, const QString &message);
// The message without one leading tag such as "BadRequest:", trimmed.
QString stripErrorPrefix(const QString &message);
bool isNetworkFailure(const QString &text);
QString networkFailureText(const QString &text);
// A refused promo check's text: the server's specific text, else a
// connection text, else "invalid" for 400 and 404, else the general failure.
QString promoFailureText(qint64 code, const QString &message);
// The backend refused the payment method itself.
bool isMethodValidationError(const QString &text);

} // namespace PaymentTexts
