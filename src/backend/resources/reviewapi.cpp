/*
 * Reads and submits the signed-in user's star rating on "/review". Both calls answer with a
 * Review, so the result of a submission can be handled like that of a read.
 */
#include "reviewapi.h"

QCoro::Task<ApiResponse<Review>> ReviewApi::getReview()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<Review>(QStringLiteral("/review"), objectConverter<Review>(&Review::fromJson),
                                    QStringLiteral("GET"), std::move(o));
}

// The star count is not checked against a range here.
QCoro::Task<ApiResponse<Review>> ReviewApi::submitReview(qint64 stars)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.body = ReviewRequest{stars}.toJson();
    return m_client.request<Review>(QStringLiteral("/review"), objectConverter<Review>(&Review::fromJson),
                                    QStringLiteral("POST"), std::move(o));
}
