/*
 * Keeps the notice list, its model rows and the unread count in step with the backend, and hands
 * ticket and rating answers back as results without storing them. Loading notices, refreshing the
 * count and marking as read each note a guarded pointer and the current generation before they
 * suspend, then write only if the object lives and no reset came between. The two guarded ticket
 * calls also put a time-out or guard failure into the account's last error. List changes go
 * through setNotices, and listeners hear of them only when notify follows.
 */
#include "supportstate.h"

#include "accountstate.h"
#include "apiservice.h"
#include "clienterror.h"
#include "guardedcall.h"
#include "jsonlistmodel.h"
#include "sessionlog.h"
#include "statecontext.h"

#include <QPointer>

namespace SupportDetail {

// A notice as a row of the list model; a creation time that did not read
// is null.
Json noticeRow(const Notice &n)
{
    // Both time keys are written even when unset, so all rows have the same shape for the model.
    Json row = Json::object();
    row["id"] = n.id.toStdString();
    row["title"] = n.title.toStdString();
    row["content"] = n.content.toStdString();
    row["status"] = n.status.toStdString();
    row["created_at"] = n.createdAt ? Json(n.createdAt->toIsoString().toStdString()) : Json(nullptr);
    row["updated_at"] = n.updatedAt ? Json(n.updatedAt->toIsoString().toStdString()) : Json(nullptr);
    row["is_read"] = n.isRead;
    return row;
}

bool isValid(const Notice &n)
{
    // Status and times are not required: a notice with an empty status still passes.
    return !n.id.isEmpty() && !n.title.isEmpty() && !n.content.isEmpty();
}

// Length in characters (code points), not UTF-16 units.
qsizetype characters(const QString &text)
{
    // An emoji outside the basic plane counts as 1 here, while QString::size() would give 2.
    return text.toUcs4().size();
}

bool within(const QString &text, int least, int most)
{
    const qsizetype n = characters(text);
    return n >= least && n <= most;
}

std::optional<qint64> numberMember(const Json &object, const char *key)
{
    const Json *value = JsonRead::member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // The test is negated so that NaN, which fails both comparisons, is refused as well.
        // Casting a double beyond the qint64 range would be undefined behaviour.
        if (!(d > -9.0e18 && d < 9.0e18))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    // An unsigned value above 9223372036854775807 does not fit a qint64 and would come out
    // negative, so it counts as absent.
    if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value->get<qint64>();
}

// The transport's own time-out ends the call at the same moment as the
// guard's limit: whichever fires first, the user reads the one sentence.
bool timedOut(const ResultMap &r)
{
    return r.code == 408;
}

} // namespace SupportDetail

SupportState::SupportState(StateContext &context, AccountState &account, QObject *parent)
    : QObject(parent), m_context(context), m_account(account), m_noticeModel(new JsonListModel(this))
{
}

SupportState::~SupportState() = default;

void SupportState::setNotices(QList<Notice> notices)
{
    // The list and the model rows are replaced together here, which keeps row i and
    // m_notices.at(i) the same notice. Neither the unread count nor the changed signal is touched;
    // callers see to both.
    m_notices = std::move(notices);
    Json rows = Json::array();
    for (const Notice &n : std::as_const(m_notices))
        rows.push_back(SupportDetail::noticeRow(n));
    m_noticeModel->setList(rows);
}

void SupportState::reset()
{
    // Operations suspended at this moment hold the old number and stop when they compare it.
    ++m_generation;
    setNotices({});
    m_unreadNoticeCount = 0;
    // The flag has to be cleared here, because a load overtaken by this reset returns before its
    // own clearing line. Left set, it would block later loads.
    m_isLoadingNotices = false;
}

bool SupportState::signedIn() const
{
    return m_context.service.isAuthenticated();
}

bool SupportState::isAdmin() const
{
    return m_account.isAdmin();
}

int SupportState::indexOfNotice(const QString &id) const
{
    for (int i = 0; i < m_notices.size(); ++i) {
        if (m_notices.at(i).id == id)
            return i;
    }
    return -1;
}

// ---- notices -----------------------------------------------------------------

QCoro::Task<bool> SupportState::loadNotices()
{
    if (!signedIn()) {
        // Signed out, listeners are told even if the list was empty already.
        setNotices({});
        m_unreadNoticeCount = 0;
        notify();
        co_return false;
    }
    if (m_isLoadingNotices)
        co_return false;
    QPointer<SupportState> self(this);
    const quint64 generation = m_generation;
    // Set before the first suspension, so a second call that arrives during the request meets the
    // check above and returns.
    m_isLoadingNotices = true;
    notify();
    bool replaced = false;
    std::optional<ResultMap> answer;
    try {
        answer = co_await m_context.service.getNotices();
    } catch (const std::exception &e) {
        // A thrown error leaves the answer empty and execution goes on, so the loading flag below
        // is still cleared.
        logSessionWarning(QStringLiteral("[ApiProvider] Error loading notices: ") + ClientError::describe(e));
    }
    // The pointer is tested first, since m_generation belongs to an object that may be gone. After
    // a reset the loading flag may already belong to a newer load, so this path leaves it alone.
    if (!self || generation != m_generation)
        co_return false;
    if (answer && answer->code == 0 && answer->data && answer->data->is_object()) {
        const Json *list = JsonRead::find(*answer->data, "notices");
        if (list && list->is_array()) {
            QList<Notice> kept;
            int unread = 0;
            for (const Json &entry : *list) {
                if (!entry.is_object())
                    continue;
                try {
                    Notice n = Notice::fromJson(entry);
                    if (!SupportDetail::isValid(n))
                        continue;
                    // Counted over kept notices only, as a fallback for an answer without a usable
                    // unread_count.
                    unread += n.isRead ? 0 : 1;
                    kept.append(std::move(n));
                } catch (const std::exception &) {
                    // A notice that does not read is left out.
                }
            }
            setNotices(std::move(kept));
            // The server's number wins over the local tally. With three kept notices, one of them
            // read, and no unread_count, the result is 2; with unread_count 7 it is 7.
            m_unreadNoticeCount = static_cast<int>(
                SupportDetail::numberMember(*answer->data, "unread_count").value_or(unread));
            replaced = true;
        }
    }
    // Reached after a failed or malformed answer too; the previous list and count then stay as
    // they were.
    m_isLoadingNotices = false;
    notify();
    co_return replaced;
}

QCoro::Task<bool> SupportState::refreshUnreadCount()
{
    if (!signedIn()) {
        // Listeners are told only when the count really changes, unlike in loadNotices.
        if (m_unreadNoticeCount != 0) {
            m_unreadNoticeCount = 0;
            notify();
        }
        co_return false;
    }
    QPointer<SupportState> self(this);
    const quint64 generation = m_generation;
    const ResultMap r = co_await m_context.service.getUnreadCount();
    // A refusal or an answer of the wrong shape keeps the last known count.
    if (!self || generation != m_generation || r.code != 0 || !r.data || !r.data->is_object())
        co_return false;
    const std::optional<qint64> count = SupportDetail::numberMember(*r.data, "unread_count");
    if (!count)
        co_return false;
    m_unreadNoticeCount = static_cast<int>(*count);
    notify();
    co_return true;
}

QCoro::Task<bool> SupportState::markNoticeRead(QString noticeId)
{
    const int index = indexOfNotice(noticeId);
    if (index < 0)
        co_return false;
    if (m_notices.at(index).isRead)
        co_return true;
    // From here on the index found above is not used again, because the list can change while the
    // request runs.
    QPointer<SupportState> self(this);
    const quint64 generation = m_generation;
    const ResultMap r = co_await m_context.service.markNoticeRead(noticeId);
    if (!self || generation != m_generation)
        co_return false;
    if (r.code != 0) {
        notify();
        co_return false;
    }
    // A load may have replaced the list meanwhile: find the notice again.
    const int now = indexOfNotice(noticeId);
    // The second isRead test prevents counting the same notice twice. If a reload during the
    // request brought it back as read and set the count from 3 to 2, the count stays 2.
    if (now >= 0 && !m_notices.at(now).isRead) {
        QList<Notice> list = m_notices;
        list[now] = list.at(now).copyAsRead();
        setNotices(std::move(list));
        // The count can come from the server and be 0 while the list still shows an unread notice,
        // so it is kept from going below zero.
        if (m_unreadNoticeCount > 0)
            --m_unreadNoticeCount;
    }
    notify();
    co_return true;
}

QCoro::Task<bool> SupportState::markAllNoticesRead()
{
    if (m_unreadNoticeCount == 0)
        co_return true;
    QPointer<SupportState> self(this);
    const quint64 generation = m_generation;
    const ResultMap r = co_await m_context.service.markAllNoticesRead();
    if (!self || generation != m_generation)
        co_return false;
    if (r.code != 0) {
        notify();
        co_return false;
    }
    QList<Notice> list;
    // Works on the list as it is after the wait, so notices that a load brought in meanwhile are
    // marked as well.
    for (const Notice &n : std::as_const(m_notices))
        list.append(n.isRead ? n : n.copyAsRead());
    setNotices(std::move(list));
    m_unreadNoticeCount = 0;
    notify();
    co_return true;
}

QCoro::Task<bool> SupportState::publishNotice(QString title, QString content)
{
    const QString t = title.trimmed();
    const QString c = content.trimmed();
    // Both limits are inclusive and apply to the trimmed text: "  News " shrinks to 4 characters
    // and is refused without a request.
    if (!isAdmin() || !SupportDetail::within(t, kTitleMin, kTitleMax)
        || !SupportDetail::within(c, kContentMin, kContentMax))
        co_return false;
    QPointer<SupportState> self(this);
    const ResultMap r = co_await m_context.service.publishNotice(t, c);
    if (!self)
        co_return false;
    if (r.code != 0) {
        // The backend decides who may publish: its refusal is a failure.
        notify();
        co_return false;
    }
    // The reload's result is ignored, because the notice is published whether or not the list
    // could be refreshed. No member is used after this wait, so the pointer needs no second test.
    co_await loadNotices();
    co_return true;
}

// ---- tickets -----------------------------------------------------------------

QCoro::Task<ServiceResult<Json>> SupportState::loadTickets()
{
    QPointer<SupportState> self(this);
    // The account is a separate object and can disappear on its own during the wait, so it gets
    // its own guarded pointer.
    QPointer<AccountState> account(&m_account);
    // Taken before the suspension so that the lambda captures the service and not this object.
    ApiService &service = m_context.service;
    auto guarded = runGuarded<ResultMap>([&service] { return service.getTickets(); }, nullptr, false);
    const ServiceResult<ResultMap> outcome = co_await std::move(guarded);
    // The order matters: data() is dereferenced only once the outcome is known to be a success. An
    // answer with code 408 is a success to the guard but a time-out to the user.
    if (!outcome.isSuccess() || SupportDetail::timedOut(*outcome.data())) {
        // When the outcome holds no error text, as with a 408 answer, the fixed time-out sentence
        // is used.
        const QString message = outcome.error().value_or(QString::fromLatin1(Guarded::kTimedOut));
        if (self && account) {
            account->setLastError(message);
            account->notify();
        }
        // The caller gets the message even when the state or the account is gone, since it lives
        // in this coroutine's frame.
        co_return ServiceResult<Json>::failure(message);
    }
    const ResultMap &r = *outcome.data();
    // An ordinary refusal carries the backend's message to the caller and leaves the account's
    // last error alone.
    if (r.code != 0)
        co_return ServiceResult<Json>::failure(r.message);
    Json list = Json::array();
    if (r.data && r.data->is_array()) {
        for (const Json &t : *r.data) {
            if (t.is_object())
                list.push_back(t);
        }
    }
    co_return ServiceResult<Json>::success(std::move(list));
}

QCoro::Task<ServiceResult<Json>> SupportState::createTicket(QString subject, QString content)
{
    // Only the local answer is used after this wait, so no guarded pointer is needed.
    const ResultMap r = co_await m_context.service.createTicket(subject, content);
    if (r.code != 0)
        co_return ServiceResult<Json>::failure(r.message);
    co_return ServiceResult<Json>::success(r.data.value_or(Json(nullptr)));
}

QCoro::Task<ServiceResult<>> SupportState::replyToTicket(qint64 ticketId, QString response)
{
    QPointer<SupportState> self(this);
    QPointer<AccountState> account(&m_account);
    ApiService &service = m_context.service;
    // The id and the text are captured by value, so the call does not depend on this coroutine's
    // parameters.
    auto guarded = runGuarded<ResultMap>(
        [&service, ticketId, response] { return service.replyToTicket(ticketId, response); }, nullptr, false);
    const ServiceResult<ResultMap> outcome = co_await std::move(guarded);
    if (!outcome.isSuccess() || SupportDetail::timedOut(*outcome.data())) {
        const QString message = outcome.error().value_or(QString::fromLatin1(Guarded::kTimedOut));
        if (self && account) {
            account->setLastError(message);
            account->notify();
        }
        co_return ServiceResult<>::failure(message);
    }
    if (outcome.data()->code != 0)
        co_return ServiceResult<>::failure(outcome.data()->message);
    co_return ServiceResult<>::success();
}

// ---- rating ------------------------------------------------------------------

QCoro::Task<bool> SupportState::submitRating(qint64 stars)
{
    if (!signedIn())
        co_return false;
    try {
        const ResultMap r = co_await m_context.service.submitRating(stars);
        // A refusal gives false without a log line; only an exception is logged.
        co_return r.code == 0;
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("Error submitting rating: ") + ClientError::describe(e));
    }
    co_return false;
}

QCoro::Task<std::optional<qint64>> SupportState::loadRating()
{
    if (!signedIn())
        co_return std::nullopt;
    try {
        const ResultMap r = co_await m_context.service.getRating();
        if (r.code != 0 || !r.data || !r.data->is_object())
            co_return std::nullopt;
        // A "stars" member that is missing or not a number gives no rating, and 4.0 reads as 4.
        co_return SupportDetail::numberMember(*r.data, "stars");
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("Error loading rating: ") + ClientError::describe(e));
    }
    co_return std::nullopt;
}

#include "moc_supportstate.cpp"
