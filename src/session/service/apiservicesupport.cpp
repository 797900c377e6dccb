// ApiService's notice, support-ticket and rating operations: one request
// each, the backend's code passed through.
#include "apiservice.h"
#include "clienterror.h"

#include "apiclient.h"
#include "noticesapi.h"
#include "reviewapi.h"
#include "sessionmessages.h"
#include "ticketapi.h"

using namespace SessionText;

namespace ApiServiceSupport {

// Reads the bytes as Latin-1, so the message constants passed in must not hold UTF-8 text beyond
// ASCII; it would come out garbled.
QString supportText(const char *s)
{
    return QString::fromLatin1(s);
}

// Takes the result by value and sets only `status`, so code, message and data reach the caller as
// they were built.
ResultMap withOutcome(ResultMap r, const char *status)
{
    r.status = QString::fromLatin1(status);
    return r;
}

// The envelope as it came: code, message and data unchanged; an error raised
// on the way is 500 with `prefix` and the error's text.
QCoro::Task<ResultMap> passThrough(QCoro::Task<ApiResponse<Json>> request, const char *prefix)
{
    // Code 0 without data is passed on as code 0. Callers of the notice operations must therefore
    // check for data themselves and not infer it from the code.
    QString error;
    try {
        const ApiResponse<Json> r = co_await std::move(request);
        co_return ResultMap::of(r.code, r.message, r.data);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, supportText(prefix) + error);
}

// A ticket answer: its JSON form on code 0, else the server's words (or
// `failed`).
ResultMap ticketResult(const ApiResponse<SupportTicket> &r, const char *success, const char *failed)
{
    // Data that comes with an error code is dropped. An empty message is replaced but the code is
    // kept: 422 with no message gives 422 and `failed`.
    if (r.code != 0)
        return ResultMap::of(r.code, r.message.isEmpty() ? supportText(failed) : r.message);
    // Code 0 without a ticket is still a success; the result then simply has no data.
    std::optional<Json> data;
    if (r.data)
        data = r.data->toJson();
    return ResultMap::of(0, supportText(success), std::move(data));
}

// The same mapping as ticketResult, with `status` added: "error" for a nonzero code, "success" for
// code 0 even when no review came with it.
ResultMap reviewResult(const ApiResponse<Review> &r, const char *success, const char *failed)
{
    if (r.code != 0)
        return withOutcome(ResultMap::of(r.code, r.message.isEmpty() ? supportText(failed) : r.message), "error");
    std::optional<Json> data;
    if (r.data)
        data = r.data->toJson();
    return withOutcome(ResultMap::of(0, supportText(success), std::move(data)), "success");
}

} // namespace ApiServiceSupport

using ApiServiceSupport::supportText;

// ---- notices -------------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::getNotices()
{
    // The token is pushed before the request is built. There is no token check here, so a call
    // without one is still sent and the backend's answer is what the caller gets.
    ensureInitialized();
    pushToken();
    // `api` is a local of this coroutine and so stays alive until the await is over, in case the
    // request it started still uses it.
    NoticesApi api(m_client);
    auto done = ApiServiceSupport::passThrough(api.getNotices(), kNoticesErrorPrefix);
    const ResultMap r = co_await std::move(done);
    co_return r;
}

// Works like getNotices; only the request and the error prefix differ, so the count arrives in
// whatever form the backend's data has.
QCoro::Task<ResultMap> ApiService::getUnreadCount()
{
    ensureInitialized();
    pushToken();
    NoticesApi api(m_client);
    auto done = ApiServiceSupport::passThrough(api.getUnreadCount(), kUnreadCountErrorPrefix);
    const ResultMap r = co_await std::move(done);
    co_return r;
}

// `noticeId` is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller's string is gone and the request is still running.
QCoro::Task<ResultMap> ApiService::markNoticeRead(QString noticeId)
{
    ensureInitialized();
    pushToken();
    NoticesApi api(m_client);
    auto done = ApiServiceSupport::passThrough(api.markRead(noticeId), kMarkReadErrorPrefix);
    const ResultMap r = co_await std::move(done);
    co_return r;
}

// No count or list of notices is updated here; a caller that shows them has to read them again.
QCoro::Task<ResultMap> ApiService::markAllNoticesRead()
{
    ensureInitialized();
    pushToken();
    NoticesApi api(m_client);
    auto done = ApiServiceSupport::passThrough(api.markAllRead(), kMarkAllReadErrorPrefix);
    const ResultMap r = co_await std::move(done);
    co_return r;
}

// Both texts are owned by the coroutine's frame, as in markNoticeRead, and go out as given: an
// empty title or content is not stopped here.
QCoro::Task<ResultMap> ApiService::publishNotice(QString title, QString content)
{
    ensureInitialized();
    pushToken();
    NoticesApi api(m_client);
    auto done = ApiServiceSupport::passThrough(api.publishNotice(title, content), kPublishErrorPrefix);
    const ResultMap r = co_await std::move(done);
    co_return r;
}

// ---- support tickets -------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::getTickets()
{
    pushToken();
    QString error;
    try {
        TicketApi api(m_client);
        const ApiResponse<QList<SupportTicket>> r = co_await api.getTickets();
        if (r.code != 0)
            co_return ResultMap::of(r.code, r.message.isEmpty() ? supportText(kTicketsFailed) : r.message);
        // Starts as an array, so code 0 without data gives an empty list. This differs from
        // ticketResult, where a missing record leaves the data unset.
        Json list = Json::array();
        if (r.data) {
            for (const SupportTicket &t : *r.data)
                list.push_back(t.toJson());
        }
        co_return ResultMap::of(0, supportText(kTicketsRetrieved), std::move(list));
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, supportText(kTicketsErrorPrefix) + error);
}

// An answer with an error code is handled by ticketResult and keeps its code; only an exception
// reaches the catch and becomes 500.
QCoro::Task<ResultMap> ApiService::createTicket(QString subject, QString content)
{
    pushToken();
    QString error;
    try {
        TicketApi api(m_client);
        const ApiResponse<SupportTicket> r = co_await api.createTicket(subject, content);
        co_return ApiServiceSupport::ticketResult(r, kTicketSubmitted, kTicketSubmitFailed);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, supportText(kTicketSubmitErrorPrefix) + error);
}

// `response` is by value for the same reason as the texts of createTicket: it has to survive the
// suspension. The updated ticket, if the backend returns one, becomes the data.
QCoro::Task<ResultMap> ApiService::replyToTicket(qint64 ticketId, QString response)
{
    pushToken();
    QString error;
    try {
        TicketApi api(m_client);
        const ApiResponse<SupportTicket> r = co_await api.replyTicket(ticketId, response);
        co_return ApiServiceSupport::ticketResult(r, kReplySent, kReplyFailed);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, supportText(kReplyErrorPrefix) + error);
}

// ---- rating ------------------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::submitRating(qint64 stars)
{
    ensureInitialized();
    pushToken();
    // Checked after pushToken and before a request is built, so a call without a token costs no
    // network traffic and ends in 401 with status "error".
    if (!m_token)
        co_return ApiServiceSupport::withOutcome(ResultMap::of(401, supportText(kNotAuthenticated)), "error");
    QString error;
    try {
        ReviewApi api(m_client);
        // `stars` is sent as given; the range is left to the backend, whose refusal comes back
        // through reviewResult with its own code.
        const ApiResponse<Review> r = co_await api.submitReview(stars);
        co_return ApiServiceSupport::reviewResult(r, kRatingSubmitted, kRatingSubmitFailed);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    // The exception path sets `status` too. Every return of the two rating operations carries one,
    // so callers may rely on it without looking at the code.
    co_return ApiServiceSupport::withOutcome(ResultMap::of(500, supportText(kRatingSubmitErrorPrefix) + error),
                                             "error");
}

// Mirrors submitRating: the same token check, the same mapping, and 500 with status "error" for an
// exception. Code 0 without a review is reported as success with no data.
QCoro::Task<ResultMap> ApiService::getRating()
{
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return ApiServiceSupport::withOutcome(ResultMap::of(401, supportText(kNotAuthenticated)), "error");
    QString error;
    try {
        ReviewApi api(m_client);
        const ApiResponse<Review> r = co_await api.getReview();
        co_return ApiServiceSupport::reviewResult(r, kRatingRetrieved, kRatingFailed);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ApiServiceSupport::withOutcome(ResultMap::of(500, supportText(kRatingErrorPrefix) + error), "error");
}
