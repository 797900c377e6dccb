#pragma once

#include "apiclient.h"

// The user's notices. Every answer is passed on as an object: the list
// answer carries "notices" (each read by Notice) and "unread_count".
class NoticesApi
{
public:
    explicit NoticesApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<Json>> getNotices();
    QCoro::Task<ApiResponse<Json>> getUnreadCount();
    // POST "/notices/<id>/read" with an empty object as the body.
    QCoro::Task<ApiResponse<Json>> markRead(const QString &noticeId);
    // POST "/notices/read-all" with an empty object as the body.
    QCoro::Task<ApiResponse<Json>> markAllRead();
    // To every user. The backend decides who may: anyone else gets a failure
    // (403).
    QCoro::Task<ApiResponse<Json>> publishNotice(const QString &title, const QString &content);

private:
    ApiClient &m_client;
};
