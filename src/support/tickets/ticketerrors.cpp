/*
 * Sorts an error text by fixed phrases found in its lower-cased copy and picks the sentence to
 * show. Both submitErrorMessage and replyErrorMessage test for a rate limit first and hand it to
 * rateLimitMessage; they differ in what comes next, a validation text or a closed ticket. The
 * matching is by substring, so a reworded phrase moves an error to the general sentence.
 */
#include "ticketerrors.h"

#include "applocalizations.h"

#include <QRegularExpression>

namespace TicketErrors {

bool isRateLimitError(const QString &text)
{
    const QString t = text.toLower();
    // "wait" and "minute" must both occur, since either word alone may stand in an unrelated
    // error.
    return t.contains(u"toomanyrequests") || (t.contains(u"wait") && t.contains(u"minute"))
           || isDailyTicketLimit(t);
}

bool isDailyTicketLimit(const QString &text)
{
    const QString t = text.toLower();
    return t.contains(u"one ticket per day") || t.contains(u"try again tomorrow");
}

std::optional<int> waitMinutesFromError(const QString &text)
{
    // The text is lower-cased before the match, so the pattern needs one case only. "wait 2 hours
    // 15 minutes" gives 15, as only digits directly before "minute" count.
    static const QRegularExpression minutes(QStringLiteral("(\\d+)\\s*minute"));
    const QRegularExpressionMatch m = minutes.match(text.toLower());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // Digits past the range of a number are no wait anyone can show.
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool isValidationError(const QString &text)
{
    const QString t = text.toLower();
    return t.contains(u"badrequest") || t.contains(u"must be between") || t.contains(u"at least")
           || t.contains(u"characters");
}

std::optional<QString> stripErrorPrefixes(const QString &text)
{
    const QLatin1StringView separator(": ");
    const qsizetype first = text.indexOf(separator);
    if (first < 0)
        return std::nullopt;
    // "A: B" leaves "B", and "A: B: C: D" leaves "C: D" because only two separators are used up.
    const QString rest = text.mid(first + separator.size());
    const qsizetype second = rest.indexOf(separator);
    return second < 0 ? rest : rest.mid(second + separator.size());
}

QString rateLimitMessage(const QString &text)
{
    AppLocalizations *l = AppLocalizations::instance();
    if (isDailyTicketLimit(text))
        return l->oneTicketPerDay();
    const std::optional<int> minutes = waitMinutesFromError(text);
    return minutes ? l->waitMinutesBeforeMessage(*minutes) : l->pleaseWait();
}

QString submitErrorMessage(const QString &text)
{
    if (isRateLimitError(text))
        return rateLimitMessage(text);
    if (isValidationError(text)) {
        const std::optional<QString> stripped = stripErrorPrefixes(text);
        // A text without a prefix, or with only blanks behind it, falls through to the general
        // sentence.
        if (stripped && !stripped->trimmed().isEmpty())
            return *stripped;
    }
    return AppLocalizations::instance()->somethingWentWrong();
}

QString replyErrorMessage(const std::optional<QString> &error)
{
    AppLocalizations *l = AppLocalizations::instance();
    if (error && isRateLimitError(*error))
        return rateLimitMessage(*error);
    if (!error || !error->toLower().contains(u"closed"))
        return l->somethingWentWrong();
    return l->ticketClosedOpenNew();
}

} // namespace TicketErrors
