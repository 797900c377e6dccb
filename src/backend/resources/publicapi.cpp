/*
 * Fetches public bonuses, the rule and the legal document. Rule and legal answers may hold a
 * single object or a list, and pickFirst reduces both forms to one object before the converters
 * use it.
 */
#include "publicapi.h"

#include "recordjson.h"

QCoro::Task<ApiResponse<QList<Bonus>>> PublicApi::getPublicBonuses()
{
    return m_client.request<QList<Bonus>>(QStringLiteral("/public/bonus"),
                                          parseListResponse<Bonus>(QString(), &Bonus::fromJson), QStringLiteral("POST"));
}

// Returns a reference into data, so data must outlive the result; both converters here return
// their own value instead. For example, {"rules": [{"a": 1}, {"a": 2}]} gives {"a": 1}. If "rule"
// is present but is not an object, the call fails without trying "rules".
const Json &PublicApi::pickFirst(const Json &data, const char *single, const char *list, const QString &missing)
{
    JsonRead::requireObject(data, QStringLiteral("data"));
    if (const Json *one = JsonRead::find(data, single))
        return JsonRead::requireObject(*one, QStringLiteral("member \"%1\"").arg(QString::fromLatin1(single)));
    if (const Json *many = JsonRead::find(data, list)) {
        if (!many->is_array())
            throw ClientError(ClientError::Kind::Type,
                              QStringLiteral("type '%1' is not a subtype of type 'List' (member \"%2\")")
                                  .arg(JsonRead::typeName(*many), QString::fromLatin1(list)));
        // The check keeps front() from being called on an empty list, which then ends in the same
        // refusal as a missing key.
        if (!many->empty())
            return JsonRead::requireObject(many->front(), QStringLiteral("first of \"%1\"").arg(QString::fromLatin1(list)));
    }
    // There is no return after this, so refuse must never come back to the caller.
    RecordJson::refuse(missing);
}

Json PublicApi::ruleConverter(const Json &data)
{
    return pickFirst(data, "rule", "rules", QStringLiteral("No rule found"));
}

LegalDocument PublicApi::legalConverter(const Json &data)
{
    return LegalDocument::fromJson(pickFirst(data, "legal", "legals", QStringLiteral("No legal document found")));
}

QCoro::Task<ApiResponse<Json>> PublicApi::getRule()
{
    return m_client.request<Json>(QStringLiteral("/public/rule"), &PublicApi::ruleConverter, QStringLiteral("GET"));
}

QCoro::Task<ApiResponse<LegalDocument>> PublicApi::getLegal()
{
    return m_client.request<LegalDocument>(QStringLiteral("/public/legal"), &PublicApi::legalConverter,
                                           QStringLiteral("GET"));
}
