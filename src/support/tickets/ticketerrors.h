#pragma once

#include <QString>

#include <optional>

// Reading the service's error texts for a new ticket or a reply: a daily
// limit, a wait in minutes, a validation rule or a closed ticket, each
// turned into the sentence the user reads. Every test runs on the
// lower-cased text.
namespace TicketErrors {

bool isRateLimitError(const QString &text);
bool isDailyTicketLimit(const QString &text);
// The number before the first "minute" ("3 minutes" → 3), or none.
std::optional<int> waitMinutesFromError(const QString &text);
bool isValidationError(const QString &text);
// The text without up to two "prefix: " parts; none without any.
std::optional<QString> stripErrorPrefixes(const QString &text);

// The sentence for a rate limit: the daily limit, the wait in minutes, or
// "Please wait".
QString rateLimitMessage(const QString &text);
// The sentence for a failed new-ticket request.
QString submitErrorMessage(const QString &text);
// The sentence for a refused reply (`error` none when the service said
// nothing).
QString replyErrorMessage(const std::optional<QString> &error);

} // namespace TicketErrors
