#pragma once

#include <QString>

// What the card form's fields keep of an edit: the number in groups of four
// (at most 16 digits), the expiry as MM/YY (at most 4 digits), the CVC as at
// most `maxLength` digits. Anything but digits is dropped.
namespace CardFormatters {

QString cardNumber(const QString &edited);
QString expiry(const QString &edited);
QString cvc(const QString &edited, int maxLength);

} // namespace CardFormatters
