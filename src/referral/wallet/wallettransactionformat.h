#pragma once

#include "json.h"
#include "utctime.h"

#include <QColor>
#include <QString>

#include <optional>

// How one wallet transaction reads: credit or debit, the signed amount and
// its colour, the icon and label of its reason, a purchase's product name and
// the age of its time. Pure functions of the transaction map.
class WalletTransactionFormat
{
public:
    static constexpr QRgb kCreditColor = 0xFF4CAF50;
    static constexpr QRgb kDebitColor = 0xFFF44336;

    // "credit"/"debit" by `type` (any letter case), else by the sign of `amount`.
    static bool isCredit(const Json &transaction);
    // |amount| in cents, negative for a debit.
    static qint64 signedAmount(const Json &transaction);
    // "+A$5.00", "-A$2.50".
    static QString amountText(const Json &transaction);
    static QColor color(const Json &transaction);
    // The AppIcons member for the reason: cart, minus, plus, gift, bonusCard, receipt.
    static QString iconName(const QString &reason);
    // The catalogue label of a known reason (any letter case), else the reason.
    static QString reasonLabel(const QString &reason);
    // "Purchase: Monthly Package" for a purchase of a listed product, else
    // the label of the reason.
    static QString description(const Json &transaction, const Json &products);
    // The id after the first "product:" element of a comma-separated
    // reference (elements are not trimmed).
    static std::optional<QString> productIdFromReference(const QString &reference);
    // "Just now", "5 min ago", "3 hours ago", "Yesterday", "2 weeks ago"...;
    // a time in the future reads "Just now", an unreadable one as it came.
    static QString timeText(const std::optional<QString> &createdAt, UtcTime now);
    // The localized name of a plan ("monthly" -> "Monthly Package").
    static QString productName(const QString &planName);
    // The status as sent, "Completed" (localized) without one.
    static QString statusText(const Json &transaction);
};
