/*
 * Lists, opens and answers support tickets through ApiClient, which answers 401 unsent when no
 * token is set. SupportTicket::fromJson converts the answers; if it throws, the caller gets a 500
 * answer, not an exception.
 */
#include "ticketapi.h"

#include "apipath.h"

QCoro::Task<ApiResponse<QList<SupportTicket>>> TicketApi::getTickets()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<QList<SupportTicket>>(
        QStringLiteral("/ticket"), parseListResponse<SupportTicket>(QStringLiteral("tickets"), &SupportTicket::fromJson),
        QStringLiteral("GET"), std::move(o));
}

QCoro::Task<ApiResponse<SupportTicket>> TicketApi::createTicket(const QString &subject, const QString &content)
{
    RequestOptions o;
    o.requiresAuth = true;
    // A time-out gives 408 after one attempt, yet the ticket may have been opened; a repeat could
    // open another.
    o.retry = false;
    o.body = CreateTicketRequest{subject, content}.toJson();
    return m_client.request<SupportTicket>(QStringLiteral("/ticket"),
                                           objectConverter<SupportTicket>(&SupportTicket::fromJson),
                                           QStringLiteral("POST"), std::move(o));
}

QCoro::Task<ApiResponse<SupportTicket>> TicketApi::replyTicket(qint64 ticketId, const QString &response)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.retry = false;
    o.body = TicketReplyRequest{response}.toJson();
    // QString::number yields digits and at most a minus sign, so the id cannot add a path
    // separator: 42 gives "/ticket/42".
    return m_client.request<SupportTicket>(ApiPath::join(QStringLiteral("/ticket"), QString::number(ticketId)),
                                           objectConverter<SupportTicket>(&SupportTicket::fromJson),
                                           QStringLiteral("PUT"), std::move(o));
}
