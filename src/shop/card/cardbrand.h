#pragma once

#include <QColor>
#include <QString>

// The card brands the card form tells apart by a number's leading digits, and
// the Luhn check. Both look only at the digits of the text they are given.
class CardBrand
{
    Q_GADGET
public:
    enum class Type { visa, mastercard, amex, discover, jcb, unionpay, unknown };
    Q_ENUM(Type)

    static Type detect(const QString &text);
    static bool luhnValid(const QString &text);
    // The brand's colour (opaque RGB); transparent for unknown.
    static QColor color(Type type);
    // "CardType.visa", as the brand prints in logs and tests.
    static QString name(Type type);
    // The CVC length the brand asks for: 4 for American Express, else 3.
    static int cvcLength(Type type) { return type == Type::amex ? 4 : 3; }
    static QString digitsOf(const QString &text);
};
