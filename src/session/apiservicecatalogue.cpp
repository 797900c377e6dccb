// ApiService's catalogue, bonus and configuration operations, and the one
// writer of members of the shared current user map.
#include "apiservice.h"
#include "clienterror.h"

#include "apiclient.h"
#include "bonusapi.h"
#include "memberapi.h"
#include "productapi.h"
#include "publicapi.h"
#include "serverapi.h"

namespace {

// Takes the map by value and hands it back, so a result built inline can be tagged and returned in
// one expression.
ResultMap withStatus(ResultMap m, const char *status)
{
    m.status = QString::fromLatin1(status);
    return m;
}

// The server's own message wins and the fallback fills in only for an empty one: code 403 with no
// message and the fallback "Failed to get servers" gives 403 with that text. The code passes
// through unchanged, so callers must not hand in 0 for a failure.
ResultMap failedAnswer(qint64 code, const QString &message, const char *fallback, std::optional<Json> data)
{
    return withStatus(ResultMap::of(code, message.isEmpty() ? QString::fromLatin1(fallback) : message, std::move(data)),
                      "error");
}

} // namespace

// Adds or overwrites one member in place, so whoever reads the shared map sees the new value.
// Without a user, or when the user is not a JSON object, the call does nothing.
void ApiService::setUserMember(const char *key, Json value)
{
    if (m_currentUser && m_currentUser->is_object())
        (*m_currentUser)[key] = std::move(value);
}

QCoro::Task<ResultMap> ApiService::getServers()
{
    ensureInitialized();
    pushToken();
    // Filled only in the catch block. Every path inside the try returns, so the 500 result at the
    // end is reached only after a caught exception.
    QString error;
    try {
        ServerApi api(m_client);
        const ApiResponse<QList<Server>> r = co_await api.getServers();
        if (r.code == 0) {
            Json list = Json::array();
            // Code 0 without data still counts as success and yields an empty array.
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

QCoro::Task<ResultMap> ApiService::getProducts()
{
    ensureInitialized();
    pushToken();
    QString error;
    try {
        ProductApi api(m_client);
        const ApiResponse<ProductList> r = co_await api.getProducts();
        // Unlike servers and bonuses, products need both code 0 and data. Code 0 without data
        // falls through and is reported as 500, while a 404 stays 404.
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
        ApiResponse<QList<Bonus>> r;
        // The token decides the source: signed-in users get their own bonus call, others the
        // public list. Both answers land in the same variable and share the handling below.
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
    // Claiming needs an account, so a missing token ends here with 401 before any request is made.
    if (!m_token)
        co_return withStatus(ResultMap::of(401, QStringLiteral("Not authenticated")), "error");
    QString error;
    try {
        BonusApi api(m_client);
        const ApiResponse<Bonus> r = co_await api.claimBonus(name);
        if (r.code == 0) {
            // Stays empty when the answer carries no bonus; the claim is still a success.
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

// Returns the raw response and catches nothing, so exceptions reach the awaiting caller. Awaiting
// here keeps the local api object alive until the call has finished.
QCoro::Task<ApiResponse<QString>> ApiService::fetchConfig()
{
    ensureInitialized();
    pushToken();
    MemberApi api(m_client);
    co_return co_await api.fetchConfig();
}

// No value means there is no usable recent status; an empty array is a real answer with zero
// bonuses.
std::optional<Json> ApiService::recentBonusList() const
{
    if (!m_bonusStatus || !m_bonusStatusFetchedAt)
        return std::nullopt;
    // An age exactly equal to the reuse window still passes.
    if (now() - *m_bonusStatusFetchedAt > std::chrono::duration_cast<UtcTime::Duration>(kBonusStatusReuse))
        return std::nullopt;
    // Points into the stored status without copying it. The key is checked first because a const
    // lookup must not be made for a missing one.
    const Json *data = m_bonusStatus->is_object() && m_bonusStatus->contains("data") ? &(*m_bonusStatus)["data"]
                                                                                      : nullptr;
    if (!data || !data->is_object() || !data->contains("bonuses") || !(*data)["bonuses"].is_array())
        return std::nullopt;
    Json list = Json::array();
    // An entry that is not an object becomes an empty object, so count and positions hold: [{…},
    // 5] gives [{…}, {}].
    for (const Json &b : (*data)["bonuses"])
        list.push_back(b.is_object() ? b : Json::object());
    return list;
}
