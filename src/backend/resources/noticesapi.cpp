/*
 * Reads, marks and publishes notices. Each call takes its options from signedIn, which is what
 * makes all of them authenticated, and each answer passes through as an object without being
 * parsed into records.
 */
#include "noticesapi.h"

#include "apipath.h"
#include "recordjson.h"
#include "resourcecalls.h"

namespace {

// Without an argument the request has no body, which is not the same as Json::object(), an empty
// object that is sent.
RequestOptions signedIn(std::optional<Json> body = std::nullopt)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.body = std::move(body);
    return o;
}

} // namespace

QCoro::Task<ApiResponse<Json>> NoticesApi::getNotices()
{
    return m_client.request<Json>(QStringLiteral("/notices"), &objectData, QStringLiteral("GET"), signedIn());
}

QCoro::Task<ApiResponse<Json>> NoticesApi::getUnreadCount()
{
    return m_client.request<Json>(QStringLiteral("/notices/unread-count"), &objectData, QStringLiteral("GET"),
                                  signedIn());
}

QCoro::Task<ApiResponse<Json>> NoticesApi::markRead(const QString &noticeId)
{
    // Only the id is joined and checked; "/read" is added afterwards, since a slash inside the id
    // would not count as a path separator. The id "7" gives "/notices/7/read".
    const std::optional<QString> path = ApiPath::tryJoin(QStringLiteral("/notices"), noticeId);
    if (!path)
        return ResourceCalls::refusedSegment<Json>();
    return m_client.request<Json>(*path + QStringLiteral("/read"), &objectData, QStringLiteral("POST"),
                                  signedIn(Json::object()));
}

QCoro::Task<ApiResponse<Json>> NoticesApi::markAllRead()
{
    return m_client.request<Json>(QStringLiteral("/notices/read-all"), &objectData, QStringLiteral("POST"),
                                  signedIn(Json::object()));
}

QCoro::Task<ApiResponse<Json>> NoticesApi::publishNotice(const QString &title, const QString &content)
{
    Json body = Json::object();
    body["title"] = RecordJson::utf8(title);
    body["content"] = RecordJson::utf8(content);
    RequestOptions o = signedIn(std::move(body));
    // Each publication reaches every user, so a repeat after a lost answer could show the notice
    // twice.
    o.retry = false;
    return m_client.request<Json>(QStringLiteral("/admin/notices"), &objectData, QStringLiteral("POST"), std::move(o));
}
