#include "memberapi.h"

#include "catalogue.h"

QString MemberApi::configConverter(const Json &data)
{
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

QCoro::Task<ApiResponse<QList<Bonus>>> BonusApi::getBonuses(bool quick)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.quick = quick;
    return m_client.request<QList<Bonus>>(QStringLiteral("/bonus"), parseListResponse<Bonus>(QString(), &Bonus::fromJson),
                                          QStringLiteral("GET"), std::move(o));
}

QCoro::Task<ApiResponse<Bonus>> BonusApi::claimBonus(const QString &name)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.body = ClaimBonusRequest{name}.toJson();
    return m_client.request<Bonus>(QStringLiteral("/bonus"), objectConverter<Bonus>(&Bonus::fromJson),
                                   QStringLiteral("POST"), std::move(o));
}
