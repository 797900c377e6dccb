/*
 * Reads support tickets with their conversations and writes tickets and the request bodies for
 * creating and answering them. SupportTicket::fromJson hands the conversation to ticketResponses,
 * which accepts a list or its JSON text and reads each message with TicketResponse::fromJson.
 * Faults are handled at two levels: one inside the conversation costs the ticket its messages,
 * while one in the ticket's own members fails the ticket.
 */
#include "supportticket.h"

#include "datehelpers.h"
#include "recordjson.h"

#include <QRegularExpression>

using namespace RecordJson;

UtcTime parseTicketTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return DateHelpers::nowUtc();
    // Matches the point and the whole run of seven or more digits but captures just the first six,
    // so ".1234567Z" becomes ".123456Z". Being static, the pattern is built once.
    static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
    QString cut = *text;
    const QRegularExpressionMatch m = longFraction.match(cut);
    if (m.hasMatch())
        cut.replace(m.capturedStart(), m.capturedLength(), QLatin1Char('.') + m.captured(1));
    return tryTime(cut).value_or(DateHelpers::nowUtc());
}

TicketResponse TicketResponse::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("TicketResponse"));
    TicketResponse r;
    r.from = JsonRead::string(json, "from", QStringLiteral("user"));
    // A bad time becomes now and does not fail the message; "from" and "txt" are strict, and a
    // value of the wrong type there throws.
    r.time = parseTicketTime(optText(json, "time"));
    r.txt = JsonRead::string(json, "txt");
    return r;
}

Json TicketResponse::toJson() const
{
    Json out = Json::object();
    out["from"] = utf8(from);
    out["time"] = timeValue(time);
    out["txt"] = utf8(txt);
    return out;
}

namespace {

// The messages of a ticket; any fault inside leaves it without messages.
QList<TicketResponse> ticketResponses(const Json &ticket)
{
    const Json *value = JsonRead::member(ticket, "responses");
    if (!value)
        return {};
    // Holds the decoded text for as long as list points into it, so it must be declared outside
    // the block that fills it.
    std::optional<Json> decoded;
    const Json *list = value;
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        if (text.empty())
            return {};
        decoded = JsonText::parse(QByteArray::fromStdString(text));
        if (!decoded)
            return {};
        list = &*decoded;
    }
    if (!list->is_array())
        return {};
    QList<TicketResponse> out;
    out.reserve(static_cast<qsizetype>(list->size()));
    // All or nothing: if the third of five messages throws, the two already read are dropped as
    // well.
    try {
        for (const Json &item : *list)
            out.append(TicketResponse::fromJson(item));
    } catch (const ClientError &) {
        return {};
    }
    return out;
}

} // namespace

SupportTicket SupportTicket::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("SupportTicket"));
    SupportTicket t;
    t.id = JsonRead::optInteger(json, "id").value_or(0);
    t.userId = text(json, "user_id");
    t.subject = JsonRead::string(json, "subject");
    t.content = JsonRead::string(json, "content");
    t.status = JsonRead::string(json, "status", QStringLiteral("open"));
    t.responses = ticketResponses(json);
    // Unlike a message time, an unparsable ticket time throws here; a missing one becomes now.
    t.createdAt = serverTime(json, "created_at");
    t.updatedAt = serverTime(json, "updated_at");
    return t;
}

Json SupportTicket::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["user_id"] = utf8(userId);
    out["subject"] = utf8(subject);
    out["content"] = utf8(content);
    out["status"] = utf8(status);
    Json list = Json::array();
    for (const TicketResponse &r : responses)
        list.push_back(r.toJson());
    out["responses"] = std::move(list);
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}

Json CreateTicketRequest::toJson() const
{
    Json out = Json::object();
    out["subject"] = utf8(subject);
    out["content"] = utf8(content);
    return out;
}

Json TicketReplyRequest::toJson() const
{
    Json out = Json::object();
    out["response"] = utf8(response);
    return out;
}
