/*
 * Turns an error text into a sentence for the user through a fixed order of substring and status
 * tests in which the first match wins; the exception overload sends what() through the same tests.
 */
#include "serviceresult.h"

#include <QRegularExpression>

namespace {

// A status number counts only as a number of its own: "HTTP 500" and
// "(404)" name a status, "5001" or "1500" do not.
bool containsStatus(const QString &text, const char *status)
{
    // The look-arounds consume nothing, so a status at the very start or end of the text matches
    // too.
    const QRegularExpression re(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(QLatin1String(status)));
    return re.match(text).hasMatch();
}

} // namespace

QString describeError(const QString &text)
{
    if (text.contains(QLatin1String("SocketException")))
        return QStringLiteral("Network connection error. Please check your internet connection.");
    if (text.contains(QLatin1String("TimeoutException")))
        return QStringLiteral("Request timed out. Please try again.");
    if (text.contains(QLatin1String("FormatException")))
        return QStringLiteral("Invalid data format received from server.");
    // The order settles texts that fit twice: "401 Not Found" gives the login message, not the one
    // for 404.
    if (containsStatus(text, "401") || text.contains(QLatin1String("Unauthorized")))
        return QStringLiteral("Authentication failed. Please login again.");
    if (containsStatus(text, "403") || text.contains(QLatin1String("Forbidden")))
        return QStringLiteral("You do not have permission to perform this action.");
    if (containsStatus(text, "404") || text.contains(QLatin1String("Not Found")))
        return QStringLiteral("The requested resource was not found.");
    if (containsStatus(text, "500") || text.contains(QLatin1String("Internal Server Error")))
        return QStringLiteral("Server error occurred. Please try again later.");
    if (text.contains(QLatin1String("insufficient balance")))
        return QStringLiteral("Insufficient balance to complete this transaction.");
    // Comes before the length test, so such a text is shown at any length; each occurrence of the
    // marker is removed.
    if (text.contains(QLatin1String("Exception:"))) {
        QString stripped = text;
        return stripped.remove(QStringLiteral("Exception:")).trimmed();
    }
    // Exactly 100 characters still pass unchanged; longer text is replaced, not cut.
    if (text.size() <= 100)
        return text;
    return QStringLiteral("An error occurred. Please try again.");
}

QString describeError(const std::exception &error)
{
    return describeError(QString::fromUtf8(error.what()));
}
