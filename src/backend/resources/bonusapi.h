#pragma once

#include "apiclient.h"
#include "bonus.h"

#include <QList>

// The signed-in user's bonuses.
class BonusApi
{
public:
    explicit BonusApi(ApiClient &client) : m_client(client) {}

    // Only a bare list in the data holds bonuses.
    QCoro::Task<ApiResponse<QList<Bonus>>> getBonuses(bool quick = false);
    QCoro::Task<ApiResponse<Bonus>> claimBonus(const QString &name);

private:
    ApiClient &m_client;
};
