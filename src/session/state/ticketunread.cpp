/*
 * Decides whether a ticket holds a support reply newer than the last one seen. The list check asks
 * hasUnreadAdminReply ticket by ticket and stops at the first yes. That function filters by status
 * and id, looks up the seen time under the id's text form, and only then compares it with the
 * newest support reply found among the parsed responses.
 */
#include "ticketunread.h"

#include "datehelpers.h"

namespace TicketUnread {

QString ticketIdText(const Json &ticket)
{
    const Json *id = JsonRead::member(ticket, "id");
    return id ? JsonRead::textForm(*id) : QString();
}

Json parseTicketResponses(const Json &ticket)
{
    Json out = Json::array();
    const Json *value = JsonRead::member(ticket, "responses");
    if (!value)
        return out;
    // Declared outside the branch because list points into it until the loop below has finished.
    std::optional<Json> decoded;
    const Json *list = value;
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        if (text.empty())
            return out;
        decoded = JsonText::parse(QByteArray::fromStdString(text));
        if (!decoded)
            return out;
        list = &*decoded;
    }
    if (!list->is_array())
        return out;
    for (const Json &item : *list) {
        if (item.is_object())
            out.push_back(item);
    }
    return out;
}

bool isUserMessage(const Json &message)
{
    const Json *from = JsonRead::member(message, "from");
    return !from || JsonRead::textForm(*from).compare(u"user", Qt::CaseInsensitive) == 0;
}

std::optional<UtcTime> latestAdminReplyTime(const Json &ticket)
{
    std::optional<UtcTime> latest;
    const Json responses = parseTicketResponses(ticket);
    for (const Json &r : responses) {
        if (isUserMessage(r))
            continue;
        const Json *time = JsonRead::member(r, "time");
        if (!time)
            continue;
        const std::optional<UtcTime> t = DateHelpers::tryParseServerTime(JsonRead::textForm(*time));
        // Takes the maximum, so the replies need not be in time order.
        if (t && (!latest || *t > *latest))
            latest = t;
    }
    return latest;
}

bool hasUnreadAdminReply(const Json &ticket, const QHash<QString, QString> &lastSeen)
{
    const Json *status = JsonRead::member(ticket, "status");
    if (!status || JsonRead::textForm(*status).toLower() != u"admin_responded")
        return false;
    const QString key = ticketIdText(ticket);
    if (key.isEmpty())
        return false;
    const auto seenText = lastSeen.constFind(key);
    const std::optional<UtcTime> seen =
        seenText == lastSeen.constEnd() ? std::nullopt : DateHelpers::tryParseServerTime(*seenText);
    // With no readable seen time the status alone decides, and the replies are not looked at.
    if (!seen)
        return true;
    const std::optional<UtcTime> reply = latestAdminReplyTime(ticket);
    // Seen at 10:00 with the newest reply at 10:00 is read; a reply at 10:01 is unread. Without a
    // readable reply time the ticket counts as read.
    return reply && *seen < *reply;
}

bool hasUnreadSupportReplies(const std::optional<Json> &tickets, const QHash<QString, QString> &lastSeen)
{
    if (!tickets || !tickets->is_array())
        return false;
    for (const Json &t : *tickets) {
        if (hasUnreadAdminReply(t, lastSeen))
            return true;
    }
    return false;
}

} // namespace TicketUnread
