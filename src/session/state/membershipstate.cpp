/*
 * Keeps the membership, its usage and the VPN configuration in step with the backend.
 * refreshMembership runs membershipBody under the loading flag; a usable answer goes through
 * applyMembership into the members, the user map and the cache, while a thrown failure falls back
 * on restoreMembershipFromCache. fetchConfig does the configuration request for both refreshConfig
 * and getConfig. m_overQuotaRefreshPending joins the two halves: applyMembership sets it,
 * getConfig reads it and fetchConfig clears it. Coroutines that touch members after an await check
 * a QPointer first, as the object may be gone by then.
 */
#include "membershipstate.h"

#include "apiclient.h"
#include "apiservice.h"
#include "clienterror.h"
#include "clock.h"
#include "datehelpers.h"
#include "guardedcall.h"
#include "sessionlog.h"
#include "settingsprovider.h"
#include "statecontext.h"

#include <QPointer>

namespace {

// A failure of the transport or the server, after which the last known
// membership still stands.
bool isTransientFailure(qint64 code)
{
    // For example, 503 keeps the last membership, while 401 makes membershipBody clear it.
    return code == -1 || code == 408 || code == 429 || code >= 500;
}

// A forced start-up sequence, ended.
QCoro::Task<bool> startupEnded(ApiService *service)
{
    // The bool only gives the task a result, so that fetchConfig can tell an ended sequence from
    // one that ran past the time limit.
    co_await service->ensureStartup(true);
    co_return true;
}

} // namespace

MembershipState::MembershipState(StateContext &context, QObject *parent) : QObject(parent), m_context(context) {}

// ---- getters ---------------------------------------------------------------

bool MembershipState::isMembership() const
{
    const auto &user = m_context.service.currentUser();
    return user && JsonRead::isTrue(*user, "is_membership");
}

std::optional<QString> MembershipState::expiredAt() const
{
    // The user map comes first; the parsed expiry serves only when the map has no such member.
    const auto &user = m_context.service.currentUser();
    if (user && JsonRead::member(*user, "expired_at"))
        return JsonRead::text(*user, "expired_at");
    if (m_membershipExpiry)
        return m_membershipExpiry->toIsoString();
    return std::nullopt;
}

bool MembershipState::isExpired() const
{
    // Backend times without a zone are UTC, like every server time.
    const auto at = expiredAt();
    // The empty text clearMembershipState writes therefore reads as expired, the same as no expiry
    // at all.
    if (!at || at->isEmpty())
        return true;
    return DateHelpers::isExpiredAt(*at);
}

bool MembershipState::isCachedMembershipExpired() const
{
    return !m_context.settings || m_context.settings->isCachedMembershipExpired();
}

bool MembershipState::isCountryBlocked(const QString &code) const
{
    // An empty code or an empty allowed list blocks nothing. Over quota with DE and NL allowed, US
    // is blocked and DE is not.
    return m_isOverQuota && !code.isEmpty() && !m_allowedCountries.isEmpty() && !m_allowedCountries.contains(code);
}

Json MembershipState::usageMap() const
{
    Json countries = Json::array();
    for (const QString &c : m_allowedCountries)
        countries.push_back(c.toStdString());
    // The keys are the ones applyUsage reads, so a usage object saved in the cache can be fed back
    // through it on restore.
    return Json{{"month_bytes", m_monthBytes},     {"cap_bytes", m_capBytes},
                {"show_warning", m_showUsageWarning}, {"over_quota", m_isOverQuota},
                {"allowed_countries", countries},  {"resets_at", m_resetsAt.toStdString()}};
}

// ---- usage -----------------------------------------------------------------

void MembershipState::resetUsage()
{
    m_monthBytes = 0;
    m_capBytes = 0;
    m_showUsageWarning = false;
    m_isOverQuota = false;
    m_allowedCountries.clear();
    m_resetsAt.clear();
}

bool MembershipState::applyUsage(const Json *usage)
{
    // Taken before the members are overwritten, because applyMembership compares it with the new
    // flag to spot the moment the quota is passed.
    const bool previous = m_isOverQuota;
    if (!usage || !usage->is_object()) {
        resetUsage();
        return previous;
    }
    m_monthBytes = JsonRead::wholeOrZero(*usage, "month_bytes");
    m_capBytes = JsonRead::wholeOrZero(*usage, "cap_bytes");
    m_showUsageWarning = JsonRead::isTrue(*usage, "show_warning");
    m_isOverQuota = JsonRead::isTrue(*usage, "over_quota");
    // The loop below appends, so the old codes must go first; an answer without a list leaves
    // none.
    m_allowedCountries.clear();
    if (const Json *countries = JsonRead::find(*usage, "allowed_countries"); countries && countries->is_array()) {
        for (const Json &c : *countries)
            m_allowedCountries.append(JsonRead::textForm(c));
    }
    m_resetsAt = JsonRead::text(*usage, "resets_at");
    return previous;
}

void MembershipState::reset()
{
    m_membership.reset();
    m_membershipExpiry.reset();
    resetUsage();
}

void MembershipState::clearMembershipState(bool touchUser)
{
    reset();
    if (touchUser && m_context.service.currentUser()) {
        m_context.service.setUserMember("is_membership", false);
        m_context.service.setUserMember("expired_at", "");
    }
    if (m_context.settings)
        m_context.settings->clearMembershipCache();
}

// ---- membership ------------------------------------------------------------

QCoro::Task<> MembershipState::refreshMembership()
{
    QPointer<MembershipState> self(this);
    auto guarded = runGuardedWithLoading<bool>(
        [this] { return membershipBody(); }, nullptr,
        [self](bool v) {
            if (self) {
                self->m_isMembershipLoading = v;
                self->notify();
            }
        },
        false);
    const auto outcome = co_await std::move(guarded);
    // Only an exception in membershipBody gets here, such as an unreadable expiry; failure codes
    // are handled there and count as success.
    if (self && !outcome.isSuccess())
        restoreMembershipFromCache();
}

QCoro::Task<bool> MembershipState::membershipBody()
{
    ApiService &service = m_context.service;
    if (!service.token())
        co_return true;
    QPointer<MembershipState> self(this);
    const ResultMap r = co_await service.getMembership();
    if (!self)
        co_return true;
    if (r.code == 0 && r.data && r.data->is_object()) {
        // An object without a status means no membership: the members and the cache are cleared,
        // but the user map keeps its flags.
        if (!JsonRead::member(*r.data, "status"))
            clearMembershipState(false);
        else
            co_await applyMembership(*r.data);
        co_return true;
    }
    if (isTransientFailure(r.code)) {
        // Only an answer of the server's clears the membership.
        logSessionInfo(QStringLiteral("[ApiProvider] Membership refresh failed (%1); keeping the last one").arg(r.code));
        co_return true;
    }
    // Also reached by code 0 when the answer carries no object.
    clearMembershipState(true);
    co_return true;
}

QCoro::Task<> MembershipState::applyMembership(Json data)
{
    const std::optional<QString> status = JsonRead::stringIfString(data, "status");
    const QString expiredAt = JsonRead::text(data, "expired_at");
    const QString updatedAt = JsonRead::text(data, "updated_at");
    const bool paid = JsonRead::isTrue(data, "paid");
    const Json *usageValue = JsonRead::find(data, "usage");
    const Json *usage = usageValue && usageValue->is_object() ? usageValue : nullptr;
    // Read the expiry first: an unreadable one fails the whole apply.
    std::optional<UtcTime> expiry;
    // An empty expiry text is accepted and leaves the expiry unset. Parsing throws before any
    // member has changed, so the old state stays whole.
    if (status && !expiredAt.isEmpty())
        expiry = DateHelpers::parseServerTime(expiredAt);

    const bool wasOverQuota = applyUsage(usage);
    // Without a status only the usage above is taken; the membership, the user flags and the cache
    // stay as they are.
    if (status) {
        Json m = Json::object();
        m["id"] = data.contains("id") ? data["id"] : Json(nullptr);
        m["status"] = status->toStdString();
        m["expired_at"] = expiredAt.toStdString();
        if (data.contains("created_at"))
            m["created_at"] = data["created_at"];
        m["updated_at"] = updatedAt.toStdString();
        m["paid"] = paid;
        // Built from the members, so applyUsage has to run before this line.
        m["usage"] = usageMap();
        m_membership = m;
        m_membershipExpiry = expiry;
        if (m_context.service.currentUser()) {
            m_context.service.setUserMember("is_membership", *status == QLatin1String("active"));
            m_context.service.setUserMember("expired_at", expiredAt.toStdString());
        }
        if (m_context.settings)
            m_context.settings->saveMembershipCache(m);
    }
    // Only the step from under to over quota counts; a second over-quota answer in a row asks for
    // no further configuration.
    if (!wasOverQuota && m_isOverQuota) {
        if (m_context.tunnelRunning()) {
            logSessionInfo("[ApiProvider] over-quota config refresh skipped: tunnel is " + m_context.tunnelStatusText());
            // Left for later: getConfig fetches anew once the tunnel is down, even if the stored
            // configuration is still fresh.
            m_overQuotaRefreshPending = true;
        } else {
            // Not awaited: the task starts at once and runs on by itself, so the membership
            // refresh does not wait for the configuration.
            refreshConfig();
        }
    }
    co_return;
}

void MembershipState::restoreMembershipFromCache()
{
    SettingsProvider *settings = m_context.settings;
    if (!settings || !settings->cachedMembership())
        return;
    Json copy = *settings->cachedMembership();
    const auto expiryText = settings->membershipExpiredAt();
    // The expiry the settings keep on its own replaces the one inside the cached copy.
    if (expiryText && !expiryText->isEmpty() && copy.is_object())
        copy["expired_at"] = expiryText->toStdString();
    m_membership = copy;
    const Json *usageValue = JsonRead::find(copy, "usage");
    applyUsage(usageValue && usageValue->is_object() ? usageValue : nullptr);
    if (!expiryText || expiryText->isEmpty())
        return;
    // Unlike applyMembership, an unreadable expiry does not throw here; the membership and usage
    // are already restored, and the expiry and user flags stay untouched.
    const auto expiry = DateHelpers::tryParseServerTime(*expiryText);
    if (!expiry)
        return;
    const bool current = Clock::instance().wallNow() < *expiry;
    if (current)
        m_membershipExpiry = expiry;
    if (m_context.service.currentUser()) {
        // Both conditions must hold: a cached "active" whose expiry was yesterday sets the flag to
        // false, though its expiry text is still written.
        m_context.service.setUserMember("is_membership",
                                        JsonRead::text(copy, "status") == QLatin1String("active") && current);
        m_context.service.setUserMember("expired_at", expiryText->toStdString());
    }
}

// ---- configuration ---------------------------------------------------------

QCoro::Task<std::optional<QString>> MembershipState::fetchConfig(bool persist, bool force)
{
    ApiService &service = m_context.service;
    if (!service.token())
        co_return std::nullopt;
    QPointer<MembershipState> self(this);
    try {
        ApiClient &client = service.client();
        if (!client.hasEndpoint()) {
            SettingsProvider *settings = m_context.settings;
            const bool stored = settings && settings->encodedConfig() && !settings->encodedConfig()->isEmpty();
            if (stored && persist && !force) {
                // A stored configuration can start the tunnel: wait for the
                // discovery only a short while.
                const auto done = co_await Async::withTimeLimit(startupEnded(&service), kStartupWait);
                // Giving up here lets getConfig answer with the stored configuration after at most
                // kStartupWait, 4 seconds.
                if (!self || !done || !service.client().hasEndpoint())
                    co_return std::nullopt;
            } else {
                co_await service.ensureStartup(true);
                if (!self)
                    co_return std::nullopt;
            }
        }
        const ApiResponse<QString> r = co_await service.fetchConfig();
        if (!self)
            co_return std::nullopt;
        // An empty text counts as a failure and never replaces the stored configuration.
        if (r.code == 0 && r.data && !r.data->isEmpty()) {
            const QString text = *r.data;
            if (persist && m_context.settings) {
                co_await m_context.settings->saveEncodedConfig(text);
                if (!self)
                    co_return std::nullopt;
                // Cleared only after the save has ended: if saving throws, the refresh stays
                // pending.
                m_overQuotaRefreshPending = false;
            }
            notify();
            co_return text;
        }
    } catch (const std::exception &e) {
        logSessionWarning("Error fetching config: " + ClientError::describe(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MembershipState::refreshConfig()
{
    return fetchConfig(true, true);
}

QCoro::Task<std::optional<QString>> MembershipState::getConfig()
{
    SettingsProvider *settings = m_context.settings;
    // Copied before the fetch, so the fallback below does not depend on the settings after the
    // await.
    const std::optional<QString> stored = settings ? settings->encodedConfig() : std::nullopt;
    const bool stale = !settings || settings->isEncodedConfigStale();
    // A pending refresh overrides a fresh configuration, but only while the tunnel is down.
    // Without settings the configuration always counts as stale.
    const bool needed = stale || (m_overQuotaRefreshPending && !m_context.tunnelRunning());
    if (stored && !stored->isEmpty() && !needed)
        co_return stored;
    const std::optional<QString> fetched = co_await fetchConfig(true, false);
    if (fetched && !fetched->isEmpty())
        co_return fetched;
    if (stored && !stored->isEmpty())
        co_return stored;
    co_return std::nullopt;
}

// The text is taken by value because the coroutine may still need it after the caller's own string
// is gone.
QCoro::Task<> MembershipState::saveConfig(QString text)
{
    QPointer<MembershipState> self(this);
    if (m_context.settings)
        co_await m_context.settings->saveEncodedConfig(text);
    if (self)
        notify();
}

#include "moc_membershipstate.cpp"
