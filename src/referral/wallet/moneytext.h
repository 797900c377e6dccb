#pragma once

#include <QString>

// Money texts of the wallet screens. Amounts are integer cents and are
// written without going through floating point.
namespace MoneyText {

// "12.34" for 1234, "-0.05" for -5.
QString decimal(qint64 cents);
// The app's currency prefix and the amount: "A$12.34".
QString aud(qint64 cents);

} // namespace MoneyText
