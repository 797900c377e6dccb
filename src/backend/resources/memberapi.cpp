/*
 * Reads the membership and the VPN configuration of the signed-in user, choosing between them by
 * HTTP method on one path.
 */
#include "memberapi.h"

QString MemberApi::configConverter(const Json &data)
{
    // Checked first, so that data which is no object fails as such and is not taken for an answer
    // without a configuration.
    JsonRead::requireObject(data, QStringLiteral("data"));
    return JsonRead::string(data, "config");
}

QCoro::Task<ApiResponse<Membership>> MemberApi::getMembership(bool quick)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.quick = quick;
    return m_client.request<Membership>(QStringLiteral("/member"), objectConverter<Membership>(&Membership::fromJson),
                                        QStringLiteral("GET"), std::move(o));
}

QCoro::Task<ApiResponse<QString>> MemberApi::fetchConfig()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<QString>(QStringLiteral("/member"), &MemberApi::configConverter, QStringLiteral("POST"),
                                     std::move(o));
}
