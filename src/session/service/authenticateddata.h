#pragma once

#include "json.h"
#include "resultmap.h"
#include "utctime.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class ApiClient;
class PreferencesStore;

// The signed-in user's membership and bonus status, fetched together after a
// sign-in and kept for five minutes; the bonus status also lives in the
// preferences between runs. ApiService owns one and answers for it.
class AuthenticatedData
{
public:
    static constexpr std::chrono::minutes kFresh{5};
    static constexpr std::chrono::seconds kBonusStatusReuse{30};

    explicit AuthenticatedData(ApiClient &client);

    // Fetches both (the caller has checked for a token): a rate-limited
    // answer falls back to what is held, and so does a failure.
    QCoro::Task<ResultMap> fetch(PreferencesStore *preferences);

    bool isLoading() const { return *m_loading; }
    bool isLoaded() const { return m_loaded; }
    // Fetched less than five minutes ago (a clock that went backwards makes
    // the data stale, as it makes the start-up sequence run again).
    bool isFresh() const;
    void markFetched();
    const std::optional<ResultMap> &membershipResult() const { return m_membershipResult; }
    const std::optional<Json> &bonusStatus() const { return m_bonusStatus; }
    const std::optional<UtcTime> &bonusStatusFetchedAt() const { return m_bonusStatusFetchedAt; }
    // The bonus list of the last fetch while it is at most 30 s old.
    std::optional<Json> recentBonusList() const;

    void restoreBonusStatus(Json status) { m_bonusStatus = std::move(status); }
    void forgetBonusStatus() { m_bonusStatus.reset(); }
    // The signed-out state: nothing held, nothing loaded.
    void clear();

private:
    Json cachedData() const; // {membership, bonusStatus}

    ApiClient &m_client;
    std::optional<ResultMap> m_membershipResult;
    std::optional<Json> m_bonusStatus;
    std::optional<UtcTime> m_bonusStatusFetchedAt;
    std::optional<UtcTime> m_fetchedAt;
    // Shared with a running fetch, which lowers it when it ends, even after
    // this holder went.
    std::shared_ptr<bool> m_loading = std::make_shared<bool>(false);
    bool m_loaded = false;
    // Lives as long as this holder: a fetch whose answers come after it went
    // ends without touching it.
    std::shared_ptr<const char> m_life = std::make_shared<const char>('\0');
};
