/*
 * Lists the signed-in user's bonuses with GET and claims one with POST, both on "/bonus". A claim
 * is made by the bonus's name and answers with a single Bonus, not with a new list.
 */
#include "bonusapi.h"

#include "catalogue.h"

QCoro::Task<ApiResponse<QList<Bonus>>> BonusApi::getBonuses(bool quick)
{
    RequestOptions o;
    o.requiresAuth = true;
    // Handed straight to the client, which alone acts on it.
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
