#pragma once

#include "json.h"
#include "utctime.h"

#include <QList>
#include <QString>

#include <optional>

// The time of a ticket message: a fraction of more than six digits is cut to
// six (the first such fraction only), then the text is read as a server time
// (no zone: UTC). Missing, empty or unreadable: now.
UtcTime parseTicketTime(const std::optional<QString> &text);

// One message of a ticket's conversation.
struct TicketResponse
{
    QString from = QStringLiteral("user");
    UtcTime time; // now when missing or not a time
    QString txt;

    static TicketResponse fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const TicketResponse &) const = default;
};

// A support ticket (GET, POST "/ticket", PUT "/ticket/<id>").
//
// The backend sends "responses" as a list or as the JSON text of one. The
// list is read leniently: a text that does not decode to a list, or a message
// that does not read, leaves the ticket without messages instead of failing
// the reply; so does a value of another kind (an empty text, a number).
struct SupportTicket
{
    qint64 id = 0;
    QString userId;
    QString subject;
    QString content;
    QString status = QStringLiteral("open");
    QList<TicketResponse> responses;
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static SupportTicket fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const SupportTicket &) const = default;
};

// Body of POST "/ticket".
struct CreateTicketRequest
{
    QString subject;
    QString content;

    Json toJson() const;
};

// Body of PUT "/ticket/<id>".
struct TicketReplyRequest
{
    QString response;

    Json toJson() const;
};
