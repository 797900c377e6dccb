#pragma once

#include "apiclient.h"
#include "review.h"

// The user's rating of the app.
class ReviewApi
{
public:
    explicit ReviewApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<Review>> getReview();
    QCoro::Task<ApiResponse<Review>> submitReview(qint64 stars);

private:
    ApiClient &m_client;
};
