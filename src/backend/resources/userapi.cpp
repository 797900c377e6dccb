/*
 * Reads the profile with a POST that has no body.
 */
#include "userapi.h"

QCoro::Task<ApiResponse<UserProfile>> UserApi::getProfile(bool quick)
{
    RequestOptions o;
    o.requiresAuth = true;
    // Counts only if the client has a cache key.
    o.quick = quick;
    return m_client.request<UserProfile>(QStringLiteral("/user"), objectConverter<UserProfile>(&UserProfile::fromJson),
                                         QStringLiteral("POST"), std::move(o));
}
