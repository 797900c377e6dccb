/*
 * Rebuilds each field from its digits alone, so formatting text that is already formatted changes
 * nothing.
 */
#include "cardformatters.h"

#include "cardbrand.h"

namespace CardFormatters {

QString cardNumber(const QString &edited)
{
    const QString digits = CardBrand::digitsOf(edited).left(16);
    QString out;
    out.reserve(digits.size() + 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // The space goes before the fifth digit, not after the fourth: "4242" stays bare, "42424"
        // gives "4242 4".
        if (i > 0 && i % 4 == 0)
            out.append(u' ');
        out.append(digits[i]);
    }
    return out;
}

QString expiry(const QString &edited)
{
    const QString digits = CardBrand::digitsOf(edited).left(4);
    if (digits.size() <= 2)
        return digits;
    return digits.left(2) + u'/' + digits.mid(2);
}

QString cvc(const QString &edited, int maxLength)
{
    return CardBrand::digitsOf(edited).left(maxLength);
}

} // namespace CardFormatters
