/*
 * Declares a thin wrapper that borrows an ApiClient, which must outlive it.
 */
#pragma once

#include "apiclient.h"
#include "userprofile.h"

// The signed-in user's profile.
class UserApi
{
public:
    explicit UserApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<UserProfile>> getProfile(bool quick = false);

private:
    ApiClient &m_client;
};
