/*
 * Turns an error's text into one sentence for the user through a fixed chain of tests in which the
 * first match wins. Kind names are tried first, then statuses and their phrases, then the generic
 * prefix, and the length limit decides last. The exception overload makes a text with
 * ClientError::describe and takes the same path.
 */
#include "describeerror.h"

#include "clienterror.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kLongestShownText = 100;

QString genericMessage()
{
    return QStringLiteral("An error occurred. Please try again.");
}

bool containsKind(const QString &text, ClientError::Kind kind)
{
    return text.contains(ClientError::kindName(kind));
}

// A status number counts only as a word of its own: "HTTP 500" and "(404)"
// name a status; "5001", "port 4010", "code 1401" and "A401" do not.
bool containsStatus(const QString &text, const char *status)
{
    // The lookarounds consume nothing, so a status at the very start or end of the text matches
    // too.
    const QRegularExpression re(QStringLiteral("(?<![\\p{L}\\p{N}_])%1(?![\\p{L}\\p{N}_])").arg(QLatin1String(status)));
    return re.match(text).hasMatch();
}

// Characters as a reader counts them (code points), not UTF-16 units.
qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one completes a character already counted: an emoji
        // stored as two units counts once, a lone surrogate also once.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

} // namespace

QString describeError(const QString &text)
{
    if (containsKind(text, ClientError::Kind::Socket))
        return QStringLiteral("Network connection error. Please check your internet connection.");
    if (containsKind(text, ClientError::Kind::Timeout))
        return QStringLiteral("Request timed out. Please try again.");
    if (containsKind(text, ClientError::Kind::Format))
        return QStringLiteral("Invalid data format received from server.");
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
    const QString genericPrefix = ClientError::kindName(ClientError::Kind::Other) + QLatin1Char(':');
    if (text.contains(genericPrefix)) {
        // Removes the prefix wherever it occurs. What is left is shown whatever its length, since
        // the limit below is not reached.
        const QString reason = QString(text).remove(genericPrefix).trimmed();
        return reason.isEmpty() ? genericMessage() : reason;
    }
    // 100 characters are still shown as they are; 101 give the generic sentence.
    if (characterCount(text) <= kLongestShownText)
        return text;
    return genericMessage();
}

QString describeError(const std::exception &error)
{
    return describeError(ClientError::describe(error));
}
