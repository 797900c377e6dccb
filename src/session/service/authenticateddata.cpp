/*
 * Loads the membership and the bonuses of the signed-in user with two parallel requests and keeps
 * the latest good answer of each. When a later load is rate-limited or throws, fetch hands out
 * that kept data beside the error code. One time stamp decides whether the data as a whole is
 * fresh, and fetch renews it only when both halves succeed; the bonus list has a stamp and limit
 * of its own. After its awaits, fetch checks a weak lifetime pointer before it touches members
 * again.
 */
#include "authenticateddata.h"

#include "apiclient.h"
#include "clienterror.h"
#include "clock.h"
#include "bonusapi.h"
#include "memberapi.h"
#include "preferencesstore.h"
#include "sessionmessages.h"
#include "storagekeys.h"

namespace AuthenticatedDataDetail {

// Sets the loading flag for as long as it lives (kept out of the anonymous
// namespace: it lives in a coroutine frame).
class LoadingFlag
{
public:
    // The bool is shared, so the destructor can still write to it if the AuthenticatedData object
    // was destroyed while fetch was suspended. `flag` must not be null, as it is dereferenced at
    // once.
    explicit LoadingFlag(std::shared_ptr<bool> flag) : m_flag(std::move(flag)) { *m_flag = true; }
    ~LoadingFlag() { *m_flag = false; }
    // Not copyable: the end of a copy would clear the flag while the load is still running.
    LoadingFlag(const LoadingFlag &) = delete;
    LoadingFlag &operator=(const LoadingFlag &) = delete;

private:
    std::shared_ptr<bool> m_flag;
};

} // namespace AuthenticatedDataDetail

AuthenticatedData::AuthenticatedData(ApiClient &client) : m_client(client) {}

bool AuthenticatedData::isFresh() const
{
    if (!m_fetchedAt)
        return false;
    const auto age = Clock::instance().wallNow() - *m_fetchedAt;
    // Wall time can be set back, which makes the age negative; that counts as stale. An age of
    // exactly kFresh is stale too.
    return age >= UtcTime::Duration::zero() && age < kFresh;
}

void AuthenticatedData::markFetched()
{
    m_fetchedAt = Clock::instance().wallNow();
}

// Afterwards isFresh is false and recentBonusList gives nullopt, because each needs a value reset
// here.
void AuthenticatedData::clear()
{
    m_membershipResult.reset();
    m_bonusStatus.reset();
    m_fetchedAt.reset();
    m_loaded = false;
}

// Both keys are present in every case; a half that was never loaded is null.
Json AuthenticatedData::cachedData() const
{
    Json d = Json::object();
    d["membership"] = m_membershipResult ? m_membershipResult->toJson() : Json(nullptr);
    d["bonusStatus"] = m_bonusStatus ? *m_bonusStatus : Json(nullptr);
    return d;
}

std::optional<Json> AuthenticatedData::recentBonusList() const
{
    if (!m_bonusStatus || !m_bonusStatusFetchedAt)
        return std::nullopt;
    if (Clock::instance().wallNow() - *m_bonusStatusFetchedAt
        > std::chrono::duration_cast<UtcTime::Duration>(kBonusStatusReuse))
        return std::nullopt;
    // contains() comes first because [] on a const JSON object requires the key to exist. The
    // pointer leads into m_bonusStatus and avoids a copy.
    const Json *data = m_bonusStatus->is_object() && m_bonusStatus->contains("data") ? &(*m_bonusStatus)["data"]
                                                                                      : nullptr;
    if (!data || !data->is_object() || !data->contains("bonuses") || !(*data)["bonuses"].is_array())
        return std::nullopt;
    Json list = Json::array();
    // An entry that is not an object becomes {}, so count and positions hold: [a, 5, b] gives [a,
    // {}, b].
    for (const Json &b : (*data)["bonuses"])
        list.push_back(b.is_object() ? b : Json::object());
    return list;
}

QCoro::Task<ResultMap> AuthenticatedData::fetch(PreferencesStore *preferences)
{
    using namespace SessionText;
    AuthenticatedDataDetail::LoadingFlag loading(m_loading);
    const std::weak_ptr<const char> life = m_life;
    std::optional<QString> failure;
    try {
        MemberApi members(m_client);
        BonusApi bonuses(m_client);
        // Both go out together.
        QCoro::Task<ApiResponse<Membership>> memberCall = members.getMembership(true);
        QCoro::Task<ApiResponse<QList<Bonus>>> bonusCall = bonuses.getBonuses(true);
        // QCoro tasks start when they are called, so awaiting one after the other does not delay
        // the second request.
        const ApiResponse<Membership> m = co_await std::move(memberCall);
        const ApiResponse<QList<Bonus>> b = co_await std::move(bonusCall);
        if (life.expired())
            co_return ResultMap::of(500, QString::fromLatin1(kSessionServiceClosed));

        // One limited half is enough: membership with code 0 and limited bonuses give 429 with the
        // kept data, and nothing new is stored.
        if ((m.isRateLimited() || b.isRateLimited()) && (m_membershipResult || m_bonusStatus))
            co_return ResultMap::of(429, QString::fromLatin1(kRateLimitedCached), cachedData());
        if (m.code == 0)
            m_membershipResult = ResultMap::of(0, m.message, m.data ? m.data->toJson() : Json(nullptr));
        if (b.code == 0) {
            Json list = Json::array();
            if (b.data) {
                for (const Bonus &bonus : *b.data)
                    list.push_back(bonus.toJson());
            }
            // The list is wrapped as code, message and data.bonuses, the shape recentBonusList
            // takes apart.
            Json status = Json::object();
            status["code"] = 0;
            status["message"] = b.message.toStdString();
            status["data"] = Json{{"bonuses", list}};
            m_bonusStatus = status;
            // `preferences` may be null, and then the status stays in memory only. Otherwise it
            // must stay valid until both requests are done. The write suspends again, hence the
            // second lifetime check.
            if (preferences) {
                co_await preferences->setString(StorageKeys::userBonusStatus(), JsonText::toQString(status));
                if (life.expired())
                    co_return ResultMap::of(500, QString::fromLatin1(kSessionServiceClosed));
            }
            m_bonusStatusFetchedAt = Clock::instance().wallNow();
        }
        // If only one half succeeds, that half is kept and code 0 is returned, but the freshness
        // stamp is not renewed.
        if (m.code == 0 && b.code == 0) {
            m_loaded = true;
            markFetched();
        }
        // Nothing loaded: the failure, not a success code.
        if (m.code != 0 && b.code != 0)
            co_return ResultMap::of(m.code, m.message.isEmpty() ? QString::fromLatin1(kMembershipFailed) : m.message);
        co_return ResultMap::of(0, QString::fromLatin1(kAuthDataLoaded));
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    }
    const QString message = QString::fromLatin1(kAuthDataErrorPrefix) + failure.value_or(QString());
    if (life.expired())
        co_return ResultMap::of(500, message);
    if (!m_membershipResult && !m_bonusStatus)
        co_return ResultMap::of(500, message);
    co_return ResultMap::of(500, message + QString::fromLatin1(kUsingCachedDataSuffix), cachedData());
}
