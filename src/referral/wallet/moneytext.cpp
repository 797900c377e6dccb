#include "moneytext.h"

#include "appicons.h"

namespace MoneyText {

QString decimal(qint64 cents)
{
    const bool negative = cents < 0;
    // Unsigned, so the most negative amount has a magnitude too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString aud(qint64 cents)
{
    return AppIcons::instance()->currencyPrefix() + decimal(cents);
}

} // namespace MoneyText
