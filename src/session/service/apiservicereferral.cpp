// ApiService's reads of the public rule, the referral programme (affiliate
// code, downline, commissions) and the wallet.
#include "apiservice.h"
#include "clienterror.h"

#include "affiliateapi.h"
#include "apiclient.h"
#include "commissionapi.h"
#include "producthelper.h"
#include "publicapi.h"
#include "sessionmessages.h"
#include "walletapi.h"

#include <functional>

namespace ApiServiceReferral {

using Send = std::function<QCoro::Task<ApiResponse<Json>>()>;

// An answer's record in its JSON form.
template<typename R>
QCoro::Task<ApiResponse<Json>> asJson(QCoro::Task<ApiResponse<R>> call)
{
    // The code and message are carried over even when there is no record, so `out` can hold code 0
    // with no data; keptRead tells that case apart from a loaded answer.
    const ApiResponse<R> r = co_await std::move(call);
    ApiResponse<Json> out(r.code, r.message);
    if (r.data)
        out.data = r.data->toJson();
    co_return out;
}

// One referral read over its kept result: from the kept result while the
// shared window is fresh (when the read uses it), else from the network; a
// rate-limited answer or an error falls back to the kept data. An answer that
// arrives for a session that has ended meanwhile is passed on but not kept.
QCoro::Task<ResultMap> keptRead(ApiService &service, std::optional<ResultMap> &kept, bool useWindow,
                                Send send, const char *prefix)
{
    // With `useWindow` false only this shortcut is skipped: `kept` still serves as the fallback
    // after a rate limit or an error. The window belongs to the service, not to one read, so a
    // success of another read renews it for this one too.
    if (useWindow && kept && service.isAuthDataFresh()) {
        ResultMap answer = *kept; // a copy: QCoro moves from a returned lvalue
        co_return answer;
    }
    service.ensureInitialized();
    service.pushToken();
    // A copy of the token from before the request, so that the answer can be matched to the
    // session that asked for it.
    const std::optional<QString> token = service.token();
    if (!token)
        co_return ResultMap::of(401, QString::fromLatin1(kAuthenticationRequired));
    QString error;
    // The service can be destroyed while this coroutine is suspended. `service` and `kept` are
    // references, and `kept` is a member of the service, so after the await neither may be touched
    // until `life` has been checked.
    const std::weak_ptr<const char> life = service.lifetime();
    try {
        // Called inside the try, so an exception raised while the request is being built ends in
        // the same 500 answer as one raised by the await.
        QCoro::Task<ApiResponse<Json>> call = send();
        const ApiResponse<Json> r = co_await std::move(call);
        if (life.expired())
            co_return ResultMap::of(500, QString::fromLatin1(SessionText::kSessionServiceClosed));
        // False after a sign-out (no token now) and after a change to another token. Either way
        // the answer must not be stored for, or mixed with the kept data of, whoever is signed in
        // now.
        const bool sameSession = service.token() == token;
        // The code stays 429 although data comes along, so the caller can tell kept data from new
        // data. With nothing kept, the rate-limited answer goes on to the general case below.
        if (r.isRateLimited() && kept && sameSession)
            co_return ResultMap::of(429, QString::fromLatin1(SessionText::kRateLimitedCached), kept->data);
        if (r.code == 0 && !r.data) {
            // Nothing was loaded: not a success.
            const QString fallback = QString::fromLatin1(prefix).chopped(2);
            // Chopping two characters removes the ": " at the end: "Failed to fetch affiliate
            // info: " becomes "Failed to fetch affiliate info". Each prefix handed to keptRead
            // must therefore end in those two characters.
            co_return ResultMap::of(500, r.message.isEmpty() ? fallback : r.message);
        }
        ResultMap out = ResultMap::of(r.code, r.message, r.data);
        // Only a success replaces `kept`; an error code is returned as it came and leaves the
        // earlier result in place for later fallbacks.
        if (r.code == 0 && sameSession) {
            kept = out;
            service.markAuthDataFetched();
        }
        co_return out;
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    const QString message = QString::fromLatin1(prefix) + error;
    if (life.expired())
        co_return ResultMap::of(500, message);
    // Kept data goes out with code 500, so the caller sees the failure and the older data
    // together. If the token has changed, the error goes out alone.
    if (kept && service.token() == token)
        co_return ResultMap::of(500, message + QString::fromLatin1(SessionText::kUsingCachedDataSuffix), kept->data);
    co_return ResultMap::of(500, message);
}

// What the state sees of a read: a success in its own words with the data,
// anything else without data.
ResultMap wrapped(const ResultMap &inner, const char *success, const char *failure)
{
    // The data of a failure is dropped even when keptRead supplied some: a 429 with kept data
    // leaves here as 429 with its message and no data. Callers that want the fallback data have to
    // use the unwrapped read.
    if (inner.code == 0)
        return ResultMap::of(0, QString::fromLatin1(success), inner.data);
    return ResultMap::of(inner.code, inner.message.isEmpty() ? QString::fromLatin1(failure) : inner.message);
}

// A rule member that, when present, must be an object.
std::optional<Json> optionalObject(const Json &rule, const char *key)
{
    // An absent member gives nullopt, an object gives a copy, and another type, such as an array,
    // throws. The throw is what stops getPublicRule before it hands over or keeps a rule of the
    // wrong shape.
    const Json *value = JsonRead::member(rule, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        throw ClientError(ClientError::Kind::Type,
                          QStringLiteral("type '%1' is not a subtype of type 'Map' (member \"%2\")")
                              .arg(JsonRead::typeName(*value), QString::fromLatin1(key)));
    return *value;
}

// `heldBalance` is written under two keys, `held_balance` and `clearing_balance`, so both must
// change together.
Json walletInfoData(const WalletBalance &w)
{
    Json d = Json::object();
    d["id"] = w.id.toStdString();
    d["balance"] = w.balance;
    d["held_balance"] = w.heldBalance;
    d["clearing_balance"] = w.heldBalance;
    d["available_balance"] = w.availableBalance;
    // Without a time the key is left out, not set to null, so readers have to test for its
    // presence.
    if (w.nextAvailableAt)
        d["next_available_at"] = w.nextAvailableAt->toIsoString().toStdString();
    d["currency"] = w.currency.toStdString();
    d["status"] = w.status.toStdString();
    return d;
}

// The list starts as an explicit array, so a wallet without transactions gives [] and not null.
Json walletTransactionsData(const WalletTransactions &t)
{
    Json list = Json::array();
    for (const Json &item : t.transactions)
        list.push_back(item);
    Json d = Json::object();
    d["wallet_id"] = t.walletId.toStdString();
    d["balance"] = t.balance;
    d["currency"] = t.currency.toStdString();
    d["transactions"] = std::move(list);
    return d;
}

} // namespace ApiServiceReferral

using namespace ApiServiceReferral;

// ---- public rule -------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::getPublicRule()
{
    // A kept rule is returned with no age check, so after one success further calls are answered
    // from memory for as long as m_publicRuleResult is set.
    if (m_publicRuleResult) {
        ResultMap kept = *m_publicRuleResult; // a copy: QCoro moves from a returned lvalue
        co_return kept;
    }
    // This lambda is itself a coroutine. Its captured `this` lives in the closure object and not
    // in the coroutine's frame, so the closure has to outlive the read.
    const std::function<QCoro::Task<ResultMap>()> read = [this]() -> QCoro::Task<ResultMap> {
        // Checked again here because a result may have been stored by the time the read runs.
        if (m_publicRuleResult) {
            ResultMap kept = *m_publicRuleResult;
            co_return kept;
        }
        // A local copy taken before the await: if the service is gone afterwards, m_life can no
        // longer be read through `this`.
        const std::weak_ptr<const char> life = m_life;
        QString error;
        try {
            PublicApi api(m_client);
            QCoro::Task<ApiResponse<Json>> call = api.getRule();
            const ApiResponse<Json> r = co_await std::move(call);
            if (life.expired())
                co_return closedResult();
            if (r.code == 0 && r.data) {
                // Both maps are checked before either is handed over.
                const std::optional<Json> prices = optionalObject(*r.data, "display_prices");
                const std::optional<Json> priceIds = optionalObject(*r.data, "subscription_price_ids");
                // A member the rule lacks is handed over as an empty optional, so the helper is
                // called for both maps after each successful read.
                ProductHelper::instance().setDisplayPrices(prices);
                ProductHelper::instance().setSubscriptionPriceIds(priceIds);
                ResultMap kept = ResultMap::of(0, QStringLiteral("Rule retrieved"), *r.data);
                // Stored only after both maps passed their check. A failure stores nothing, so the
                // next call asks the network again.
                m_publicRuleResult = kept;
                co_return kept;
            }
            // Code 0 without a rule loaded nothing: not a success.
            co_return ResultMap::of(r.code != 0 ? r.code : 500,
                                    r.message.isEmpty() ? QStringLiteral("Failed to get rule") : r.message);
        } catch (const std::exception &e) {
            error = ClientError::describe(e);
        }
        co_return ResultMap::of(500, QStringLiteral("Failed to get rule: ") + error);
    };
    QCoro::Task<ResultMap> flight = m_publicRuleFlight.run(read);
    ResultMap out = co_await std::move(flight);
    co_return out;
}

// ---- referral reads ----------------------------------------------------------

QCoro::Task<ResultMap> ApiService::getReferralCode()
{
    // The lambda captures the client and not `this`, and keptRead holds its own copy of it. The
    // slot m_affiliateResult is passed by reference and written after the await, so it has to be a
    // member and not a local.
    ApiClient &client = m_client;
    const Send send = [&client]() { return asJson(AffiliateApi(client).getAffiliate()); };
    QCoro::Task<ResultMap> read = keptRead(*this, m_affiliateResult, true, send, "Failed to fetch affiliate info: ");
    ResultMap out = co_await std::move(read);
    co_return out;
}

// One slot, m_downlineResult, serves every depth, so a call that names a depth skips the window:
// depth 2 makes has_value() true and `useWindow` false, while a call without a depth may be
// answered from the kept result.
QCoro::Task<ResultMap> ApiService::getAffiliateData(std::optional<qint64> depth)
{
    ApiClient &client = m_client;
    const Send send = [&client, depth]() { return asJson(AffiliateApi(client).getDownline(depth)); };
    QCoro::Task<ResultMap> read =
        keptRead(*this, m_downlineResult, !depth.has_value(), send, "Failed to fetch affiliate downline: ");
    ResultMap out = co_await std::move(read);
    co_return out;
}

// `force` turns off the freshness shortcut only. A forced read that is rate-limited or fails can
// still come back with the kept stats, under code 429 or 500.
QCoro::Task<ResultMap> ApiService::getCommissionStats(bool force)
{
    ApiClient &client = m_client;
    const Send send = [&client]() { return asJson(CommissionApi(client).getStats()); };
    QCoro::Task<ResultMap> read =
        keptRead(*this, m_commissionStatsResult, !force, send, "Failed to fetch commission stats: ");
    ResultMap out = co_await std::move(read);
    co_return out;
}

// Has its own slot but shares the freshness window with the other reads, so without `force` it can
// be answered from memory once a history has been kept.
QCoro::Task<ResultMap> ApiService::getCommissionHistory(bool force)
{
    ApiClient &client = m_client;
    const Send send = [&client]() { return asJson(CommissionApi(client).getHistory()); };
    QCoro::Task<ResultMap> read =
        keptRead(*this, m_commissionHistoryResult, !force, send, "Failed to fetch commission history: ");
    ResultMap out = co_await std::move(read);
    co_return out;
}

// Goes through getReferralCode, so the window and the kept result apply, but wrapped lets data
// through on code 0 only.
QCoro::Task<ResultMap> ApiService::fetchReferralCode()
{
    const ResultMap r = co_await getReferralCode();
    co_return wrapped(r, "Referral code retrieved", "Failed to get referral code");
}

// Names a depth each time, so it goes to the network even inside the fresh window.
QCoro::Task<ResultMap> ApiService::fetchDownline(qint64 depth)
{
    const ResultMap r = co_await getAffiliateData(depth);
    co_return wrapped(r, "Downline data retrieved", "Failed to get downline data");
}

// The same read as fetchDownline but without a depth, which lets the fresh window answer it.
QCoro::Task<ResultMap> ApiService::getReferralStats()
{
    const ResultMap r = co_await getAffiliateData();
    co_return wrapped(r, "Referral stats retrieved", "Failed to get referral stats");
}

// A forced call that meets a rate limit gives 429 without data here, although getCommissionStats
// itself may have returned kept stats.
QCoro::Task<ResultMap> ApiService::fetchCommissionStats(bool force)
{
    const ResultMap r = co_await getCommissionStats(force);
    co_return wrapped(r, "Commission stats retrieved", "Failed to get commission stats");
}

QCoro::Task<ResultMap> ApiService::fetchCommissionHistory(bool force)
{
    const ResultMap r = co_await getCommissionHistory(force);
    co_return wrapped(r, "Commission history retrieved", "Failed to get commission history");
}

// ---- wallet ------------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::getWalletInfo()
{
    // Wallet reads keep no result, so each call with a token sends a request and a failure has no
    // older data to fall back on. After the await only locals are used, which is why no lifetime
    // check is needed.
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return ResultMap::of(401, QString::fromLatin1(kAuthenticationRequired));
    QString error;
    try {
        WalletApi api(m_client);
        QCoro::Task<ApiResponse<WalletBalance>> call = api.getWallet();
        const ApiResponse<WalletBalance> r = co_await std::move(call);
        if (r.code == 0 && r.data)
            co_return ResultMap::of(0, QStringLiteral("Wallet info retrieved"), walletInfoData(*r.data));
        // Code 0 without a wallet becomes 500, so a caller never sees success without data. A code
        // such as 403 stays 403, with the fixed text standing in only when the message is empty.
        co_return ResultMap::of(r.code != 0 ? r.code : 500,
                                r.message.isEmpty() ? QStringLiteral("Failed to get wallet info") : r.message);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, QStringLiteral("Failed to get wallet info: ") + error);
}

// Follows getWalletInfo step by step: token pushed first, 401 without one, and nothing of the
// service used after the await.
QCoro::Task<ResultMap> ApiService::getWalletTransactions()
{
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return ResultMap::of(401, QString::fromLatin1(kAuthenticationRequired));
    QString error;
    try {
        WalletApi api(m_client);
        QCoro::Task<ApiResponse<WalletTransactions>> call = api.getTransactions();
        const ApiResponse<WalletTransactions> r = co_await std::move(call);
        // A present record with an empty list is still a success and gives []; only a missing
        // record falls through to the failure below.
        if (r.code == 0 && r.data)
            co_return ResultMap::of(0, QStringLiteral("Transactions retrieved"), walletTransactionsData(*r.data));
        co_return ResultMap::of(r.code != 0 ? r.code : 500,
                                r.message.isEmpty() ? QStringLiteral("Failed to get transactions") : r.message);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    co_return ResultMap::of(500, QStringLiteral("Failed to get transactions: ") + error);
}
