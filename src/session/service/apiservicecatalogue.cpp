// ApiService's membership, catalogue, bonus and configuration operations,
// and the one writer of members of the shared current user map.
#include "apiservice.h"
#include "clienterror.h"

#include "apiclient.h"
#include "bonusapi.h"
#include "memberapi.h"
#include "productapi.h"
#include "publicapi.h"
#include "serverapi.h"
#include "sessionmessages.h"

namespace {

ResultMap withStatus(ResultMap m, const char *status)
{
    m.status = QString::fromLatin1(status);
    return m;
}

// The error result for an answer the backend did give. Its code and message pass through, and the
// fallback stands in only for an empty message, so code 403 with no message becomes 403 with the
// fallback text. The code is not checked here, so a caller must not pass 0.
ResultMap failedAnswer(qint64 code, const QString &message, const char *fallback, std::optional<Json> data)
{
    return withStatus(ResultMap::of(code, message.isEmpty() ? QString::fromLatin1(fallback) : message, std::move(data)),
                      "error");
}

} // namespace

void ApiService::setUserMember(const char *key, Json value)
{
    // Without a user, or with one that is not a JSON object, the value is dropped silently. A
    // change made here sends no userEvent.
    if (m_currentUser && m_currentUser->is_object())
        (*m_currentUser)[key] = std::move(value);
}

// The membership alone (the sign-in loads it with the bonuses instead).
QCoro::Task<ResultMap> ApiService::getMembership()
{
    ensureInitialized();
    pushToken();
    const QString failed = QString::fromLatin1(SessionText::kMembershipFailed);
    std::optional<QString> failure;
    try {
        MemberApi api(m_client);
        const ApiResponse<Membership> r = co_await api.getMembership(false);
        // Success needs both code 0 and data. Code 0 without data becomes 500 with the fixed
        // failure text, whatever the message said; code 403 with a message of its own keeps both.
        if (r.code == 0 && r.data)
            co_return ResultMap::of(0, QString::fromLatin1(SessionText::kMembershipRetrieved), r.data->toJson());
        // Nothing was loaded: never a success code.
        co_return ResultMap::of(r.code != 0 ? r.code : 500, r.code != 0 && !r.message.isEmpty() ? r.message : failed);
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    // Reached only after an exception, since both ways through the try block end in co_return.
    co_return ResultMap::of(500, QString::fromLatin1(SessionText::kMembershipErrorPrefix) + failure.value_or(QString()));
}

QCoro::Task<ResultMap> ApiService::getServers()
{
    ensureInitialized();
    // There is no sign-in check after this, so the request goes out with or without a token,
    // unlike claimBonus, which stops at 401.
    pushToken();
    QString error;
    try {
        ServerApi api(m_client);
        const ApiResponse<QList<Server>> r = co_await api.getServers();
        // Code 0 is enough for success: an answer without a list gives an empty array, where
        // getProducts turns the same case into an error.
        if (r.code == 0) {
            Json list = Json::array();
            if (r.data) {
                for (const Server &s : *r.data)
                    list.push_back(s.toJson());
            }
            co_return withStatus(ResultMap::of(0, QStringLiteral("Servers retrieved successfully"), list), "success");
        }
        co_return failedAnswer(r.code, r.message, "Failed to get servers", std::nullopt);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return withStatus(ResultMap::of(500, QStringLiteral("Failed to get servers: ") + error), "error");
}

// The legal documents: GET "/public/legal" yields one document, answered as
// {"legals": [it]}.
QCoro::Task<ResultMap> ApiService::getLegalDocuments()
{
    ensureInitialized();
    QString error;
    try {
        PublicApi api(m_client);
        const ApiResponse<LegalDocument> r = co_await api.getLegal();
        if (r.code == 0 && r.data)
            co_return ResultMap::of(0, QStringLiteral("Legal documents retrieved"),
                                    Json{{"legals", Json::array({r.data->toJson()})}});
        // Code 0 without a document also ends here and becomes 500, but unlike in getMembership a
        // message that came with it is kept.
        co_return ResultMap::of(r.code != 0 ? r.code : 500,
                                r.message.isEmpty() ? QStringLiteral("Failed to get legal documents") : r.message);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, QStringLiteral("Failed to get legal documents: ") + error);
}

// Failures carry an empty array as data, so a reader of the list finds an array whatever the
// outcome; the code and the status tell a failed load from an empty shop.
QCoro::Task<ResultMap> ApiService::getProducts()
{
    ensureInitialized();
    pushToken();
    QString error;
    try {
        ProductApi api(m_client);
        const ApiResponse<ProductList> r = co_await api.getProducts();
        if (r.code == 0 && r.data) {
            Json list = Json::array();
            for (const Product &p : r.data->products)
                list.push_back(p.toJson());
            co_return withStatus(ResultMap::of(0, QStringLiteral("Shop products retrieved"), list), "success");
        }
        // An answer that loaded nothing is not a success.
        co_return failedAnswer(r.code == 0 ? 500 : r.code, r.message, "Failed to get shop products", Json::array());
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return withStatus(ResultMap::of(500, QStringLiteral("Failed to get shop products: ") + error, Json::array()),
                         "error");
}

QCoro::Task<ResultMap> ApiService::getBonuses()
{
    ensureInitialized();
    pushToken();
    QString error;
    try {
        // Declared ahead of the branch so that the signed-in and the public answer share the
        // handling below.
        ApiResponse<QList<Bonus>> r;
        // The choice rests on the token held at this moment; a sign-in or sign-out during the wait
        // does not change which list comes back.
        if (m_token) {
            BonusApi api(m_client);
            r = co_await api.getBonuses(false);
        } else {
            PublicApi api(m_client);
            r = co_await api.getPublicBonuses();
        }
        if (r.code == 0) {
            Json list = Json::array();
            if (r.data) {
                for (const Bonus &b : *r.data)
                    list.push_back(b.toJson());
            }
            co_return withStatus(ResultMap::of(0, QStringLiteral("Bonuses retrieved successfully"), list), "success");
        }
        co_return failedAnswer(r.code, r.message, "Failed to get bonuses", Json::array());
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return withStatus(ResultMap::of(500, QStringLiteral("Failed to get bonuses: ") + error, Json::array()), "error");
}

QCoro::Task<ResultMap> ApiService::claimBonus(QString name)
{
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return withStatus(ResultMap::of(401, QStringLiteral("Not authenticated")), "error");
    QString error;
    try {
        BonusApi api(m_client);
        const ApiResponse<Bonus> r = co_await api.claimBonus(name);
        if (r.code == 0) {
            // The claim counts as done on code 0 even when no bonus comes back; data then stays
            // unset.
            std::optional<Json> data;
            if (r.data)
                data = r.data->toJson();
            co_return withStatus(ResultMap::of(0, QStringLiteral("Bonus claimed successfully"), data), "success");
        }
        co_return failedAnswer(r.code, r.message, "Failed to claim bonus", std::nullopt);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return withStatus(ResultMap::of(500, QStringLiteral("Failed to claim bonus: ") + error), "error");
}

// Passes the answer through instead of building a ResultMap, so the caller has to check code and
// data itself and meets an exception from the request directly.
QCoro::Task<ApiResponse<QString>> ApiService::fetchConfig()
{
    ensureInitialized();
    pushToken();
    MemberApi api(m_client);
    // Awaited here because api is a local that has to live until the request ends.
    co_return co_await api.fetchConfig();
}
