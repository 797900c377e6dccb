#pragma once

#include "apiclient.h"
#include "supportticket.h"

#include <QList>

// Support tickets. Opening a ticket and replying are sent once.
class TicketApi
{
public:
    explicit TicketApi(ApiClient &client) : m_client(client) {}

    // The list under "tickets", or a bare list.
    QCoro::Task<ApiResponse<QList<SupportTicket>>> getTickets();
    QCoro::Task<ApiResponse<SupportTicket>> createTicket(const QString &subject, const QString &content);
    // PUT "/ticket/<id>"; the body holds only "response".
    QCoro::Task<ApiResponse<SupportTicket>> replyTicket(qint64 ticketId, const QString &response);

private:
    ApiClient &m_client;
};
