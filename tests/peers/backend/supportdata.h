#pragma once

#include "backenddata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// The local backend's support side: notices for every user with each
// account's read marks (only an administrator may publish one), support
// tickets with their conversation, and the account's rating of the app.
//
// Times go out the way the backend writes them in these answers: without a
// zone (UTC), ticket messages with nine fraction digits. A ticket list sends
// each ticket's messages as the JSON text of the list; a single ticket sends
// them as a list.
class SupportData : public QObject
{
    Q_OBJECT
public:
    SupportData(BackendData &data, BackendPeer *peer);

    // The notices there are from the start; the second id needs encoding in a
    // path.
    static constexpr const char *kWelcomeNotice = "n-1";
    static constexpr const char *kOddIdNotice = "a b/c";

    // A support agent answers: the message joins the conversation and the
    // ticket is "admin_responded". False for an unknown ticket.
    bool answerTicket(const QString &accountId, qint64 ticketId, const QString &text);
    // Files a ticket as it is given (its id, status and messages as a list),
    // replacing one with the same id.
    void putTicket(const QString &accountId, const Json &ticket);
    void closeTicket(const QString &accountId, qint64 ticketId);
    int noticeCount() const { return static_cast<int>(m_notices.size()); }
    // Publishes a notice as it stands (newest first, as the backend lists
    // them); members it lacks are not filled in.
    void addNotice(const Json &notice) { m_notices.prepend(notice); }
    void clearNotices() { m_notices.clear(); }

private:
    Json *ticket(const QString &accountId, qint64 ticketId);
    // With LUMVAREN_PEER_AGENT_REPLY set (a run of the whole app), an agent
    // answers every open ticket with that text when the list is read.
    void answerWaitingTickets(const QString &accountId);
    Json noticeFor(const Json &notice, const QString &accountId) const;
    int unreadCount(const QString &accountId) const;

    PeerResponse markRead(const PeerRequest &request);
    PeerResponse markAllRead(const PeerRequest &request);
    PeerResponse publishNotice(const PeerRequest &request);
    PeerResponse createTicket(const PeerRequest &request);
    PeerResponse replyTicket(const PeerRequest &request);
    PeerResponse submitReview(const PeerRequest &request);

    BackendData &m_data;
    QList<Json> m_notices;
    QHash<QString, QSet<QString>> m_read; // account -> ids of the notices it read
    QHash<QString, QList<Json>> m_tickets; // by account, messages as a list
    QHash<QString, Json> m_reviews;        // by account
    int m_nextNotice = 3;
    qint64 m_nextTicket = 1;
};
