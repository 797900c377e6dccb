#pragma once

#include "json.h"
#include "notice.h"
#include "serviceresult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class AccountState;
#include "jsonlistmodel.h"
struct StateContext;

// The user's notices with their unread count, the publication of a notice by
// an administrator, and the support-ticket and rating operations (tickets
// live with the support screens and the settings' cache, the rating on the
// server). Nothing here shows a message: results and the account's last
// error are for the screens. No operation raises: every failure comes back as
// a result.
class SupportState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The support state belongs to ApiProvider")
    /// The user's notices in the server's order (id, title, content, status, created_at, updated_at, is_read).
    Q_PROPERTY(JsonListModel *notices READ noticeModel CONSTANT)
    /// How many notices are unread, as last known.
    Q_PROPERTY(int unreadNoticeCount READ unreadNoticeCount NOTIFY changed)
    /// The notice list is being loaded.
    Q_PROPERTY(bool isLoadingNotices READ isLoadingNotices NOTIFY changed)
    /// The user map names an administrator (the backend still decides).
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
public:
    static constexpr int kTitleMin = 5;
    static constexpr int kTitleMax = 100;
    static constexpr int kContentMin = 10;
    static constexpr int kContentMax = 5000;

    SupportState(StateContext &context, AccountState &account, QObject *parent = nullptr);
    ~SupportState() override;

    // ---- notices ---------------------------------------------------------------
    // True when the list was replaced from the server. Signed out, the list
    // empties; while a load runs, another answers false at once.
    QCoro::Task<bool> loadNotices();
    // True when a count came from the server.
    QCoro::Task<bool> refreshUnreadCount();
    // False for an unknown id; true without a request for a notice already read.
    QCoro::Task<bool> markNoticeRead(QString noticeId);
    // True without a request when nothing is unread.
    QCoro::Task<bool> markAllNoticesRead();
    // Administrators only, with a title of 5 to 100 and content of 10 to 5000
    // characters after trimming; the list reloads after a publication.
    QCoro::Task<bool> publishNotice(QString title, QString content);

    // ---- tickets ---------------------------------------------------------------
    // The tickets in JSON form; a failure is a failure, never an empty list,
    // so that a cached list is not replaced by nothing.
    QCoro::Task<ServiceResult<Json>> loadTickets();
    // The created ticket in JSON form (null when the answer carried none), or
    // the failure's message.
    QCoro::Task<ServiceResult<Json>> createTicket(QString subject, QString content);
    QCoro::Task<ServiceResult<>> replyToTicket(qint64 ticketId, QString response);

    // ---- rating ----------------------------------------------------------------
    QCoro::Task<bool> submitRating(qint64 stars);
    // The stars the user gave before; none when never rated or unknown.
    QCoro::Task<std::optional<qint64>> loadRating();

    // ---- getters ---------------------------------------------------------------
    const QList<Notice> &notices() const { return m_notices; }
    int unreadNoticeCount() const { return m_unreadNoticeCount; }
    bool isLoadingNotices() const { return m_isLoadingNotices; }
    bool isAdmin() const;
    JsonListModel *noticeModel() const { return m_noticeModel; }

    // Back to the signed-out values (without telling the listeners); a load
    // that runs then leaves the state alone when it ends.
    void reset();
    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    void setNotices(QList<Notice> notices);
    bool signedIn() const;
    int indexOfNotice(const QString &id) const;

    StateContext &m_context;
    AccountState &m_account;
    QList<Notice> m_notices;
    int m_unreadNoticeCount = 0;
    bool m_isLoadingNotices = false;
    // Counts resets: work that began before one does not write afterwards.
    quint64 m_generation = 0;
    JsonListModel *m_noticeModel = nullptr;
};
