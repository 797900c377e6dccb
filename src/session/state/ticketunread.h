#pragma once

#include "json.h"
#include "utctime.h"

#include <QHash>
#include <QString>

#include <optional>

// Whether the support team answered a ticket after the user last looked at
// it. The ticket list marks each card with it, the profile its support entry
// (over the cached list); the conversation records what the user has seen
// with latestAdminReplyTime. Tickets are the maps the ticket list delivers;
// the last-seen map holds, per ticket key, the time text of the newest reply
// the user has seen. Nothing here changes its arguments or throws.
namespace TicketUnread {

// The ticket's id in its text form ("42"), or "" when it has none.
QString ticketIdText(const Json &ticket);

// The messages after the opening one, as a JSON array of objects: given as a
// list or as the JSON text of one. An empty or undecodable text, or any
// other value, gives an empty array; elements that are no objects are left
// out.
Json parseTicketResponses(const Json &ticket);

// A message is the user's own when its "from" is "user" in any letter case,
// or missing.
bool isUserMessage(const Json &message);

// The newest time of a support reply (a message that is not the user's
// own); replies whose time does not read are ignored.
std::optional<UtcTime> latestAdminReplyTime(const Json &ticket);

// A ticket with status "admin_responded" (any case) and an id that has no
// readable last-seen time, or one strictly before its newest reply.
bool hasUnreadAdminReply(const Json &ticket, const QHash<QString, QString> &lastSeen);

// Any ticket of the list (an array; none or anything else: false) unread.
bool hasUnreadSupportReplies(const std::optional<Json> &tickets, const QHash<QString, QString> &lastSeen);

} // namespace TicketUnread
