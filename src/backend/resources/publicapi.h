#pragma once

#include "apiclient.h"
#include "bonus.h"
#include "catalogue.h"

#include <QList>

// What the backend publishes to everyone. No call sends the session token.
class PublicApi
{
public:
    explicit PublicApi(ApiClient &client) : m_client(client) {}

    // Only a bare list in the data holds bonuses.
    QCoro::Task<ApiResponse<QList<Bonus>>> getPublicBonuses();
    // The rule object, passed on unread.
    QCoro::Task<ApiResponse<Json>> getRule();
    QCoro::Task<ApiResponse<LegalDocument>> getLegal();

    // The pick of one object from the data: the object under `single` when
    // the key is there (whatever its value), else the first element of a
    // non-empty list under `list`, else a refusal with `missing`.
    static const Json &pickFirst(const Json &data, const char *single, const char *list, const QString &missing);
    static Json ruleConverter(const Json &data);
    static LegalDocument legalConverter(const Json &data);

private:
    ApiClient &m_client;
};
