/*
 * Answers the notice, ticket and rating routes of the local backend from state held in memory.
 * Each handler resolves the account first and answers unauthorized without one, then checks its
 * input, changes the state and sends the result back. Notices are shared by all accounts, while
 * read marks, tickets and ratings are kept by account id. The public methods work on the same
 * lists as the routes, so a ticket filed or closed directly shows up in the next request.
 */
#include "supportdata.h"

#include "peeranswers.h"

namespace Answers = PeerAnswers;

namespace {

// A body the route needs as a JSON object: an empty request body is refused.
bool isObjectBody(const PeerRequest &request)
{
    const auto body = JsonText::parse(request.body);
    return body && body->is_object();
}

PeerResponse notAnObject()
{
    return Answers::refusal(400, QStringLiteral("Request body must be a JSON object"));
}

// Nineteen characters are ten for the date, one for the "T" and eight for the time, so the
// fraction and the zone both go. A shorter text comes back whole.
std::string zoneLess(const std::string &utcText)
{
    // "2026-01-01T12:00:00.000Z" -> "2026-01-01T12:00:00"
    return utcText.substr(0, 19);
}

} // namespace

SupportData::SupportData(BackendData &data, BackendPeer *peer)
    : QObject(&data)
    , m_data(data)
{
    const auto notice = [](const char *id, const char *title, const char *content, const char *at) {
        Json n = Json::object();
        n["id"] = id;
        n["title"] = title;
        n["content"] = content;
        n["status"] = "published";
        n["created_at"] = at;
        n["updated_at"] = at;
        return n;
    };
    // These two are appended in reading order, while later notices are prepended. The counter for
    // new ids starts at 3, so the first published notice is "n-3" and cannot clash with "n-1".
    m_notices.append(notice(kWelcomeNotice, "Welcome to Lumvaren", "Your trial has started.", "2025-06-01T08:00:00"));
    m_notices.append(notice(kOddIdNotice, "Maintenance", "Tokyo nodes restart at 02:00 UTC.", "2025-06-02T09:30:00"));

    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    peer->route(get, QStringLiteral("/notices"), [this](const PeerRequest &r) {
        const BackendData::Account *a = m_data.accountOf(r);
        if (!a)
            return Answers::unauthorized();
        Json list = Json::array();
        for (const Json &n : std::as_const(m_notices))
            list.push_back(noticeFor(n, a->id));
        Json out = Json::object();
        out["notices"] = list;
        out["unread_count"] = unreadCount(a->id);
        return Answers::ok(out);
    });
    peer->route(get, QStringLiteral("/notices/unread-count"), [this](const PeerRequest &r) {
        const BackendData::Account *a = m_data.accountOf(r);
        if (!a)
            return Answers::unauthorized();
        Json out = Json::object();
        out["unread_count"] = unreadCount(a->id);
        return Answers::ok(out);
    });
    peer->route(post, QStringLiteral("/notices/{id}/read"), [this](const PeerRequest &r) { return markRead(r); });
    peer->route(post, QStringLiteral("/notices/read-all"), [this](const PeerRequest &r) { return markAllRead(r); });
    peer->route(post, QStringLiteral("/admin/notices"), [this](const PeerRequest &r) { return publishNotice(r); });

    peer->route(get, QStringLiteral("/ticket"), [this](const PeerRequest &r) {
        const BackendData::Account *a = m_data.accountOf(r);
        if (!a)
            return Answers::unauthorized();
        // Has to run before the tickets are read below, so that an agent's answer is already part
        // of this response.
        answerWaitingTickets(a->id);
        Json list = Json::array();
        // Each ticket is a copy here, so turning its messages into text leaves the stored list
        // alone. Later replies are pushed onto that list, which would throw on a text.
        for (Json t : m_tickets.value(a->id)) {
            t["responses"] = t["responses"].dump();
            list.push_back(t);
        }
        Json out = Json::object();
        out["tickets"] = list;
        return Answers::ok(out);
    });
    peer->route(post, QStringLiteral("/ticket"), [this](const PeerRequest &r) { return createTicket(r); });
    peer->route(QStringLiteral("PUT"), QStringLiteral("/ticket/{id}"), [this](const PeerRequest &r) { return replyTicket(r); });

    peer->route(get, QStringLiteral("/review"), [this](const PeerRequest &r) {
        const BackendData::Account *a = m_data.accountOf(r);
        if (!a)
            return Answers::unauthorized();
        // An account without a rating gets an empty object, not a refusal.
        return Answers::ok(m_reviews.value(a->id, Json::object()));
    });
    peer->route(post, QStringLiteral("/review"), [this](const PeerRequest &r) { return submitReview(r); });
}

Json SupportData::noticeFor(const Json &notice, const QString &accountId) const
{
    // The mark goes on a copy, since the stored notice is shared by accounts that may differ in
    // what they have read.
    Json n = notice;
    n["is_read"] = m_read.value(accountId).contains(QString::fromStdString(notice.value("id", std::string())));
    return n;
}

// Counts notices rather than marks: two notices with one of them read give 1. Marks for notices
// that were cleared since do not lower the result.
int SupportData::unreadCount(const QString &accountId) const
{
    const QSet<QString> read = m_read.value(accountId);
    int unread = 0;
    for (const Json &n : m_notices)
        unread += read.contains(QString::fromStdString(n.value("id", std::string()))) ? 0 : 1;
    return unread;
}

PeerResponse SupportData::markRead(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    if (!isObjectBody(request))
        return notAnObject();
    // Segment 1 is the "{id}" part of the path, after "notices" at 0.
    const QString id = Answers::segment(request, 1);
    const bool known = std::any_of(m_notices.cbegin(), m_notices.cend(),
                                   [&](const Json &n) { return n.value("id", std::string()) == id.toStdString(); });
    if (!known)
        return Answers::refusal(404, QStringLiteral("Notice not found"));
    // The marks are a set, so reading a notice twice neither fails nor lowers the count again.
    m_read[a->id].insert(id);
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["is_read"] = true;
    out["unread_count"] = unreadCount(a->id);
    return Answers::ok(out);
}

PeerResponse SupportData::markAllRead(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    if (!isObjectBody(request))
        return notAnObject();
    // Marks just the notices that exist now, which is why the answer can give 0 without counting.
    // One published later starts as unread.
    for (const Json &n : std::as_const(m_notices))
        m_read[a->id].insert(QString::fromStdString(n.value("id", std::string())));
    Json out = Json::object();
    out["unread_count"] = 0;
    return Answers::ok(out);
}

PeerResponse SupportData::publishNotice(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    // Checked before the body, so an ordinary account gets 403 even when its title or content is
    // missing.
    if (a->role != QLatin1String("admin"))
        return Answers::refusal(403, QStringLiteral("Admin access required"));
    const Json body = Answers::bodyOf(request);
    const auto title = Answers::givenText(body, "title");
    const auto content = Answers::givenText(body, "content");
    if (!title || !content)
        return Answers::refusal(400, QStringLiteral("Title and content are required"));
    Json n = Json::object();
    n["id"] = QStringLiteral("n-%1").arg(m_nextNotice++).toStdString();
    n["title"] = title->toStdString();
    n["content"] = content->toStdString();
    n["status"] = "published";
    n["created_at"] = zoneLess(Answers::nowText());
    // Copied instead of asking the clock again, so a new notice has two equal times even when a
    // second passes in between.
    n["updated_at"] = n["created_at"];
    m_notices.prepend(n);
    return Answers::ok(n, QStringLiteral("Notice published"));
}

// Looks only among the account's own tickets, so another account's id gives null. The pointer
// leads into the stored list and lets callers change the ticket in place; use it at once, because
// appending to that list may move its elements.
Json *SupportData::ticket(const QString &accountId, qint64 ticketId)
{
    const auto it = m_tickets.find(accountId);
    if (it == m_tickets.end())
        return nullptr;
    for (Json &t : *it) {
        if (t.value("id", qint64(0)) == ticketId)
            return &t;
    }
    return nullptr;
}

PeerResponse SupportData::createTicket(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const Json body = Answers::bodyOf(request);
    const auto subject = Answers::givenText(body, "subject");
    const auto content = Answers::givenText(body, "content");
    if (!subject || !content)
        return Answers::refusal(400, QStringLiteral("Subject and content are required"));
    Json t = Json::object();
    // One counter serves all accounts, so a ticket id is not repeated from one account to the
    // next.
    t["id"] = m_nextTicket++;
    t["user_id"] = a->id.toStdString();
    t["subject"] = subject->toStdString();
    t["content"] = content->toStdString();
    t["status"] = "open";
    t["responses"] = Json::array();
    t["created_at"] = zoneLess(Answers::nowText());
    t["updated_at"] = t["created_at"];
    m_tickets[a->id].append(t);
    return Answers::ok(t, QStringLiteral("Ticket created"));
}

PeerResponse SupportData::replyTicket(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    bool numeric = false;
    const qint64 id = Answers::segment(request, 1).toLongLong(&numeric);
    // A segment that is not a number, such as "abc", ends in the same 404 as an unknown id.
    Json *t = numeric ? ticket(a->id, id) : nullptr;
    if (!t)
        return Answers::refusal(404, QStringLiteral("Ticket not found"));
    // Comes before the text check, so a closed ticket is reported as closed even when the reply is
    // empty.
    if (t->value("status", std::string()) == "closed")
        return Answers::refusal(400, QStringLiteral("Ticket is closed"));
    const auto text = Answers::givenText(Answers::bodyOf(request), "response");
    if (!text)
        return Answers::refusal(400, QStringLiteral("Response is required"));
    // The reply also sets the status back to "open", which makes a ticket the agent had answered
    // wait for an answer again.
    Json message = Json::object();
    message["from"] = "user";
    message["time"] = Answers::nowWithoutZone();
    message["txt"] = text->toStdString();
    (*t)["responses"].push_back(message);
    (*t)["status"] = "open";
    (*t)["updated_at"] = zoneLess(Answers::nowText());
    return Answers::ok(*t, QStringLiteral("Reply sent"));
}

bool SupportData::answerTicket(const QString &accountId, qint64 ticketId, const QString &text)
{
    Json *t = ticket(accountId, ticketId);
    if (!t)
        return false;
    Json message = Json::object();
    message["from"] = "support";
    message["time"] = Answers::nowWithoutZone();
    message["txt"] = text.toStdString();
    (*t)["responses"].push_back(message);
    (*t)["status"] = "admin_responded";
    (*t)["updated_at"] = zoneLess(Answers::nowText());
    return true;
}

void SupportData::answerWaitingTickets(const QString &accountId)
{
    const QString reply = qEnvironmentVariable("LUMVAREN_PEER_AGENT_REPLY");
    if (reply.isEmpty())
        return;
    // The loop runs over its own copy of the list, because answerTicket() changes the stored
    // tickets meanwhile.
    const QList<Json> tickets = m_tickets.value(accountId);
    for (const Json &t : tickets) {
        // Answering moves the ticket to "admin_responded", so reading the list twice adds one
        // answer, not two. The next one comes after the user has replied.
        if (t.value("status", std::string()) == "open")
            answerTicket(accountId, t.value("id", qint64(0)), reply);
    }
}

void SupportData::putTicket(const QString &accountId, const Json &ticket)
{
    const qint64 id = ticket.value("id", qint64(0));
    if (Json *t = this->ticket(accountId, id))
        *t = ticket;
    else
        m_tickets[accountId].append(ticket);
    // Keeps later ids clear of the filed one: with the counter at 1, filing id 7 moves it to 8,
    // and filing id 3 afterwards leaves it at 8.
    m_nextTicket = std::max(m_nextTicket, id + 1);
}

void SupportData::closeTicket(const QString &accountId, qint64 ticketId)
{
    // An unknown ticket is passed over silently. From here on replyTicket() refuses the user's
    // messages.
    if (Json *t = ticket(accountId, ticketId))
        (*t)["status"] = "closed";
}

PeerResponse SupportData::submitReview(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const auto stars = Answers::integer(Answers::bodyOf(request), "stars");
    // A missing value is refused like one out of range; 1 and 5 themselves pass.
    if (!stars || *stars < 1 || *stars > 5)
        return Answers::refusal(400, QStringLiteral("Stars must be between 1 and 5"));
    // Starts from the earlier rating, if there is one, so that a second rating replaces the stars
    // and "updated_at" but keeps the first "created_at".
    Json review = m_reviews.value(a->id, Json::object());
    review["stars"] = *stars;
    if (!review.contains("created_at"))
        review["created_at"] = Answers::nowText();
    review["updated_at"] = Answers::nowText();
    m_reviews.insert(a->id, review);
    return Answers::ok(review, QStringLiteral("Thanks for your rating"));
}

#include "moc_supportdata.cpp"
