/*
 * Reads a card's brand from its leading digits and checks the number's Luhn sum. detect() and
 * luhnValid() first reduce their input to digits with digitsOf(), so spaced and plain numbers give
 * the same answer. Brands and colours come from one ordered table that detect() and color() both
 * walk, while name() keeps a list of its own, so a new brand needs a change in both.
 */
#include "cardbrand.h"

#include <array>

namespace {

struct BrandRow
{
    CardBrand::Type type;
    std::initializer_list<const char *> prefixes;
    QRgb color;
};

// Walked in this order; the first prefix that matches decides. A prefix
// "lo-hi" is a range compared with as many leading digits as lo has, so
// 622126-622925 reads as Discover before UnionPay's "62" is tried.
const std::array<BrandRow, 6> &brandTable()
{
    static const std::array<BrandRow, 6> table{{
        {CardBrand::Type::visa, {"4"}, 0x1A1F71},
        {CardBrand::Type::mastercard, {"51", "52", "53", "54", "55", "2221-2720"}, 0xEB001B},
        {CardBrand::Type::amex, {"34", "37"}, 0x006FCF},
        {CardBrand::Type::discover, {"6011", "622126-622925", "644-649", "65"}, 0xFF6000},
        {CardBrand::Type::jcb, {"3528-3589"}, 0x0E4C96},
        {CardBrand::Type::unionpay, {"62"}, 0x003B6F},
    }};
    return table;
}

bool prefixMatches(const QString &digits, const QString &prefix)
{
    const qsizetype dash = prefix.indexOf(u'-');
    if (dash < 0)
        return digits.startsWith(prefix);
    const QStringList bounds = prefix.split(u'-');
    if (bounds.size() != 2)
        return false;
    bool loOk = false;
    bool hiOk = false;
    const qlonglong lo = bounds[0].toLongLong(&loOk);
    const qlonglong hi = bounds[1].toLongLong(&hiOk);
    // Fewer digits than the lower bound cannot match yet, so a brand can change while typing: "62"
    // reads as UnionPay, and "622126" then falls in Discover's range.
    if (!loOk || !hiOk || digits.size() < bounds[0].size())
        return false;
    const qlonglong lead = digits.left(bounds[0].size()).toLongLong();
    return lead >= lo && lead <= hi;
}

} // namespace

QString CardBrand::digitsOf(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // Only ASCII digits pass; other Unicode digits are dropped like letters.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

CardBrand::Type CardBrand::detect(const QString &text)
{
    const QString digits = digitsOf(text);
    if (digits.isEmpty())
        return Type::unknown;
    for (const BrandRow &row : brandTable()) {
        for (const char *prefix : row.prefixes) {
            if (prefixMatches(digits, QLatin1String(prefix)))
                return row.type;
        }
    }
    return Type::unknown;
}

bool CardBrand::luhnValid(const QString &text)
{
    const QString digits = digitsOf(text);
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    // From the right, every second digit is doubled, and a result over 9 loses 9: 7 gives 14, then
    // 5. In 4242 4242 4242 4242 each pair 42 adds 8 + 2, so the sum is 80 and passes.
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].digitValue();
        if (doubled) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

QColor CardBrand::color(Type type)
{
    for (const BrandRow &row : brandTable()) {
        if (row.type == type)
            return QColor::fromRgb(row.color);
    }
    return QColor(Qt::transparent);
}

QString CardBrand::name(Type type)
{
    // CardForm::brandKey() cuts the "CardType." part off by length, so each text must start with
    // it.
    switch (type) {
    case Type::visa: return QStringLiteral("CardType.visa");
    case Type::mastercard: return QStringLiteral("CardType.mastercard");
    case Type::amex: return QStringLiteral("CardType.amex");
    case Type::discover: return QStringLiteral("CardType.discover");
    case Type::jcb: return QStringLiteral("CardType.jcb");
    case Type::unionpay: return QStringLiteral("CardType.unionpay");
    case Type::unknown: break;
    }
    return QStringLiteral("CardType.unknown");
}

#include "moc_cardbrand.cpp"
