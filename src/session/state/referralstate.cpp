#include "referralstate.h"

#include "accountstate.h"
#include "apiservice.h"
#include "clienterror.h"
#include "clock.h"
#include "datehelpers.h"
#include "guardedcall.h"
#include "jsonlistmodel.h"
#include "sessionlog.h"
#include "settingsprovider.h"
#include "statecontext.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>

#include <cmath>
#include <limits>

namespace ReferralRules {

const char *const kTierNames[ReferralState::kMaxTiers] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};

// The referral part of a rule: its member "rule" when it has one, else the
// rule itself.
const Json &referralSource(const Json &rule)
{
    const Json *inner = JsonRead::find(rule, "rule");
    return inner && inner->is_object() ? *inner : rule;
}

[[noreturn]] void wrongType(const Json &value, const char *expected, const char *key)
{
    throw ClientError(ClientError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type '%2' (member \"%3\")")
                          .arg(JsonRead::typeName(value), QLatin1String(expected), QLatin1String(key)));
}

const Json &listMember(const Json &rule, const char *key)
{
    const Json *value = JsonRead::member(rule, key);
    if (!value)
        throw ClientError(ClientError::Kind::Other, QStringLiteral("API missing: ") + QLatin1String(key));
    if (!value->is_array())
        wrongType(*value, "List", key);
    return *value;
}

QList<double> numbers(const Json &list, const char *key)
{
    QList<double> out;
    for (const Json &n : list) {
        if (!n.is_number())
            wrongType(n, "num", key);
        out.append(n.get<double>());
    }
    return out;
}

QList<qint64> integers(const Json &list, const char *key)
{
    QList<qint64> out;
    for (const Json &n : list) {
        const bool fits = n.is_number_integer()
                          && !(n.is_number_unsigned() && n.get<quint64>() > quint64(std::numeric_limits<qint64>::max()));
        if (!fits)
            wrongType(n, "int", key);
        out.append(n.get<qint64>());
    }
    return out;
}

// A number as an integer, its fraction dropped; a value out of range is a
// type error, never undefined.
qint64 truncated(double value, const char *key)
{
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        wrongType(Json(value), "int", key);
    return static_cast<qint64>(value);
}

qint64 percent(double rate)
{
    return std::llround(rate * 100.0);
}

Json tier(int position, const QList<double> &rates, const QList<qint64> &members, const QList<qint64> &revenue)
{
    Json indirect = Json::array();
    for (qsizetype i = 1; i < rates.size(); ++i)
        indirect.push_back(percent(rates[i]));
    Json t = Json::object();
    t["name"] = kTierNames[position];
    t["direct_commission"] = percent(rates.front());
    t["indirect_commission"] = std::move(indirect);
    t["threshold"] = Json{{"member", position < members.size() ? members[position] : 0},
                          {"commission", position < revenue.size() ? revenue[position] : 0}};
    return t;
}

Json payout(const Json &rule)
{
    Json config = Json::object();
    const Json *minimum = JsonRead::member(rule, "min_withdraw_config");
    config["min_withdraw_config"] = minimum ? *minimum : Json(ReferralState::kDefaultMinWithdraw);
    const Json *fee = JsonRead::member(rule, "withdrawal_fee_config");
    config["withdrawal_fee_config"] = fee ? *fee : Json(ReferralState::kDefaultWithdrawalFee);
    const Json *rates = JsonRead::member(rule, "rate_fee_config");
    if (rates && !rates->is_object())
        wrongType(*rates, "Map", "rate_fee_config");
    config["rate_fee_config"] = rates ? *rates : Json::object();
    Json currencies = Json::array();
    if (const Json *list = JsonRead::member(rule, "supported_currencies")) {
        if (!list->is_array())
            wrongType(*list, "List", "supported_currencies");
        for (const Json &c : *list)
            currencies.push_back(JsonRead::textForm(c).toStdString());
    } else {
        currencies = Json::array({"HKD", "AUD", "CNY"});
    }
    config["supported_currencies"] = std::move(currencies);
    return config;
}

QStringList shortDomains(const Json &rule)
{
    QStringList out;
    const Json *list = JsonRead::find(rule, "referral_short_domains");
    if (!list || !list->is_array())
        return out;
    for (const Json &item : *list) {
        const Json *text = item.is_object() ? JsonRead::find(item, "domain") : &item;
        if (!text || !text->is_string())
            continue;
        const QString domain = QString::fromStdString(text->get<std::string>()).trimmed();
        if (!domain.isEmpty())
            out.append(domain);
    }
    return out;
}

QVariantList countsAsList(const QMap<int, qint64> &counts)
{
    QVariantList out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.append(it.value());
    return out;
}

} // namespace ReferralRules

using namespace ReferralRules;

ReferralState::ReferralState(StateContext &context, AccountState &account, QObject *parent)
    : QObject(parent), m_context(context), m_account(account), m_tierModel(new JsonListModel(this)),
      m_commissionModel(new JsonListModel(this)), m_referralModel(new JsonListModel(this))
{
}

ReferralState::~ReferralState() = default;

void ReferralState::setTiers(Json tiers)
{
    m_tiers = tiers.is_array() ? std::move(tiers) : Json::array();
    m_tierModel->setList(m_tiers);
}

void ReferralState::setCommissionRecords(Json records)
{
    m_commissionRecords = records.is_array() ? std::move(records) : Json::array();
    m_commissionModel->setList(m_commissionRecords);
}

void ReferralState::setError(std::optional<QString> error)
{
    m_account.setLastError(std::move(error));
    m_account.notify();
}

void ReferralState::reset()
{
    setTiers(Json::array());
    m_firstCommissionRates.clear();
    m_payoutConfig = Json::object();
    m_serverCountOffset = kDefaultServerCountOffset;
    m_referralCode.clear();
    m_referralTier = 1;
    m_affiliateData = Json::object();
    m_commissionStats = Json::object();
    setCommissionRecords(Json::array());
    m_referrals = Json::array();
    m_referralModel->setList(m_referrals);
    m_referralStats.clear();
    m_totalReferrals = m_activeReferrals = m_totalEarned = m_pendingRewards = 0;
    m_currentTier.clear();
    m_nextTier.clear();
    m_referralsToNextTier = 0;
    m_conversionRate = 0.0;
}

// ---- public rule -------------------------------------------------------------

QCoro::Task<> ReferralState::loadPublicRule()
{
    // Its effect is the hand-over of the price maps inside the service.
    const ResultMap r = co_await m_context.service.getPublicRule();
    if (r.code != 0)
        logSessionInfo(QStringLiteral("[ApiProvider] Public rule not loaded: ") + r.message);
}

QCoro::Task<bool> ReferralState::loadReferralShortDomains()
{
    QPointer<ReferralState> self(this);
    const ResultMap r = co_await m_context.service.getPublicRule();
    if (!self || r.code != 0 || !r.data)
        co_return false;
    const QStringList domains = shortDomains(referralSource(*r.data));
    if (domains.join(QLatin1Char('\n')) == m_shortDomains.join(QLatin1Char('\n')))
        co_return true;
    m_shortDomains = domains;
    notify();
    co_return true;
}

void ReferralState::applyCachedRules(const Json &cached)
{
    const Json *rewards = JsonRead::find(cached, "rewards");
    setTiers(rewards && rewards->is_array() ? *rewards : Json::array());
    const Json *payoutMap = JsonRead::find(cached, "payout");
    m_payoutConfig = payoutMap && payoutMap->is_object() ? *payoutMap : Json::object();
    m_firstCommissionRates.clear();
    if (const Json *rates = JsonRead::find(cached, "first_commission_rates"); rates && rates->is_array()) {
        for (const Json &rate : *rates) {
            if (rate.is_number())
                m_firstCommissionRates.append(rate.get<double>());
        }
    }
    const Json *offset = JsonRead::find(cached, "server_count_offset");
    m_serverCountOffset = offset && offset->is_number() && std::isfinite(offset->get<double>())
                              ? JsonRead::wholeOrZero(cached, "server_count_offset")
                              : kDefaultServerCountOffset;
}

QCoro::Task<bool> ReferralState::readRules()
{
    QPointer<ReferralState> self(this);
    const ResultMap r = co_await m_context.service.getPublicRule();
    if (!self || r.code != 0 || !r.data)
        co_return false;
    const Json &rule = referralSource(*r.data);
    const Json &defaults = listMember(rule, "default_commission_rates");
    const Json &members = listMember(rule, "referral_requirements");
    const Json &revenueList = listMember(rule, "revenue_requirements");
    const QList<double> rates = numbers(defaults, "default_commission_rates");
    const QList<qint64> memberThresholds = integers(members, "referral_requirements");
    QList<qint64> revenue;
    for (double v : numbers(revenueList, "revenue_requirements"))
        revenue.append(truncated(v, "revenue_requirements"));

    const Json *first = JsonRead::member(rule, "first_commission_rates");
    if (first && !first->is_array())
        wrongType(*first, "List", "first_commission_rates");
    m_firstCommissionRates = first ? numbers(*first, "first_commission_rates") : rates;
    m_payoutConfig = payout(rule);
    const std::optional<double> offset = JsonRead::optNumber(rule, "server_count_per_region_offset");
    m_serverCountOffset = offset ? truncated(*offset, "server_count_per_region_offset") : kDefaultServerCountOffset;

    Json tiers = Json::array();
    for (int i = 0; i < kMaxTiers && i < rates.size(); ++i)
        tiers.push_back(tier(i, rates, memberThresholds, revenue));
    setTiers(std::move(tiers));

    SettingsProvider *settings = m_context.settings;
    if (settings && !m_tiers.empty()) {
        Json rates01 = Json::array();
        for (double rate : m_firstCommissionRates)
            rates01.push_back(rate);
        settings->saveReferralRulesCache(Json{{"rewards", m_tiers},
                                              {"payout", m_payoutConfig},
                                              {"first_commission_rates", std::move(rates01)},
                                              {"server_count_offset", m_serverCountOffset}});
    }
    co_return true;
}

QCoro::Task<bool> ReferralState::loadReferralRules()
{
    QPointer<ReferralState> self(this);
    SettingsProvider *settings = m_context.settings;
    bool rulesRead = true;
    if (settings && settings->cachedReferralRules()) {
        applyCachedRules(*settings->cachedReferralRules());
    } else {
        auto guarded = runGuarded<bool>([this] { return readRules(); }, nullptr, false);
        const ServiceResult<bool> outcome = co_await std::move(guarded);
        if (!self)
            co_return false;
        rulesRead = outcome.isSuccess() && outcome.data().value_or(false);
        if (!outcome.isSuccess())
            setError(outcome.error());
    }
    // The statistics whatever the rules gave; nothing is cached here.
    const ResultMap stats = co_await m_context.service.fetchCommissionStats(false);
    if (!self)
        co_return false;
    const bool statsRead = stats.code == 0 && stats.data;
    if (statsRead)
        m_commissionStats = *stats.data;
    notify();
    co_return rulesRead && statsRead;
}

// ---- referral code, downline, statistics ---------------------------------------

std::optional<QString> ReferralState::userReferralCode() const
{
    const std::optional<Json> &user = m_account.user();
    if (!user)
        return std::nullopt;
    const Json *code = JsonRead::member(*user, "referral_code");
    if (!code)
        return std::nullopt;
    return JsonRead::textForm(*code);
}

QString ReferralState::referralCode() const
{
    if (!m_referralCode.isEmpty())
        return m_referralCode;
    if (const std::optional<QString> own = userReferralCode())
        return *own;
    return m_account.isLoading() ? QStringLiteral("...") : QString();
}

QCoro::Task<bool> ReferralState::referralCodeBody()
{
    QPointer<ReferralState> self(this);
    const ResultMap r = co_await m_context.service.fetchReferralCode();
    if (!self)
        co_return false;
    if (r.code == 0 && r.data && r.data->is_object()) {
        const Json &d = *r.data;
        m_referralCode = JsonRead::text(d, "code");
        m_referralTier = JsonRead::optInteger(d, "tier").value_or(m_referralTier);
        m_totalReferrals = JsonRead::optInteger(d, "total_count").value_or(m_totalReferrals);
        m_totalEarned = JsonRead::optInteger(d, "total_commission").value_or(m_totalEarned);
        co_return true;
    }
    // The user's own code stands in, but the load still failed.
    if (const std::optional<QString> own = userReferralCode()) {
        m_referralCode = *own;
        co_return false;
    }
    throw ClientError(ClientError::Kind::Other, QStringLiteral("Failed to load referral code"));
}

QCoro::Task<bool> ReferralState::loadReferralCode()
{
    QPointer<ReferralState> self(this);
    const std::function<void(bool)> loading = [account = QPointer<AccountState>(&m_account)](bool on) {
        if (account)
            account->setLoading(on);
    };
    auto guarded = runGuardedWithLoading<bool>([this] { return referralCodeBody(); }, nullptr, loading, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    if (!outcome.isSuccess()) {
        if (const std::optional<QString> own = userReferralCode())
            m_referralCode = *own;
        else
            setError(outcome.error());
    }
    notify();
    co_return outcome.isSuccess() && outcome.data().value_or(false);
}

QCoro::Task<bool> ReferralState::downlineBody()
{
    QPointer<ReferralState> self(this);
    setError(std::nullopt);
    const ResultMap r = co_await m_context.service.fetchDownline(m_referralTier);
    if (!self || r.code != 0 || !r.data || !r.data->is_object())
        co_return false;
    m_affiliateData = *r.data;
    if (m_context.settings)
        m_context.settings->saveDownlineCache(m_affiliateData);
    co_return true;
}

QCoro::Task<bool> ReferralState::loadDownline()
{
    QPointer<ReferralState> self(this);
    SettingsProvider *settings = m_context.settings;
    if (settings && settings->cachedDownlineData() && m_affiliateData.empty()
        && settings->cachedDownlineData()->is_object()) {
        m_affiliateData = *settings->cachedDownlineData();
        notify();
    }
    auto guarded = runGuarded<bool>([this] { return downlineBody(); }, nullptr, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    if (!outcome.isSuccess())
        setError(outcome.error());
    notify();
    co_return outcome.isSuccess() && outcome.data().value_or(false);
}

void ReferralState::applyReferralStats(const Json &data)
{
    m_referralStats.clear();
    if (!data.is_object())
        return;
    for (auto it = data.begin(); it != data.end(); ++it)
        m_referralStats.insert(QString::fromStdString(it.key()),
                               it.value().is_null() ? QString() : JsonRead::textForm(it.value()));
    // Only members of the right type count; the rest keep their values.
    const auto whole = [&data](const char *key, qint64 &field) {
        if (const Json *v = JsonRead::member(data, key); v && v->is_number())
            field = JsonRead::wholeOrZero(data, key);
    };
    whole("total_referrals", m_totalReferrals);
    whole("active_referrals", m_activeReferrals);
    whole("total_earned", m_totalEarned);
    whole("pending_rewards", m_pendingRewards);
    whole("referrals_to_next_tier", m_referralsToNextTier);
    if (const std::optional<QString> t = JsonRead::stringIfString(data, "current_tier"))
        m_currentTier = *t;
    if (const std::optional<QString> t = JsonRead::stringIfString(data, "next_tier"))
        m_nextTier = *t;
    if (const Json *rate = JsonRead::member(data, "conversion_rate"); rate && rate->is_number())
        m_conversionRate = rate->get<double>();
}

QCoro::Task<bool> ReferralState::referralStatsBody()
{
    QPointer<ReferralState> self(this);
    setError(std::nullopt);
    const ResultMap r = co_await m_context.service.getReferralStats();
    if (!self || r.code != 0 || !r.data)
        co_return false;
    applyReferralStats(*r.data);
    if (m_context.settings && r.data->is_object())
        m_context.settings->saveReferralStatsCache(*r.data);
    co_return true;
}

QCoro::Task<> ReferralState::loadReferralStats()
{
    QPointer<ReferralState> self(this);
    SettingsProvider *settings = m_context.settings;
    if (settings && settings->cachedReferralStats() && m_referralStats.isEmpty()) {
        applyReferralStats(*settings->cachedReferralStats());
        notify();
    }
    auto guarded = runGuarded<bool>([this] { return referralStatsBody(); }, nullptr, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    if (!self)
        co_return;
    if (!outcome.isSuccess())
        setError(outcome.error());
    notify();
}

// ---- commissions ---------------------------------------------------------------

QCoro::Task<bool> ReferralState::commissionBody(bool force)
{
    QPointer<ReferralState> self(this);
    ApiService &service = m_context.service;
    const ResultMap stats = co_await service.fetchCommissionStats(force);
    if (!self)
        co_return false;
    const bool statsLoaded = stats.code == 0 && stats.data && stats.data->is_object();
    if (statsLoaded) {
        m_commissionStats = *stats.data;
        if (m_context.settings)
            m_context.settings->saveCommissionStatsCache(m_commissionStats);
    }
    const ResultMap history = co_await service.fetchCommissionHistory(force);
    if (!self)
        co_return false;
    const bool historyLoaded = history.code == 0 && history.data && history.data->is_object();
    if (historyLoaded) {
        const Json *list = JsonRead::find(*history.data, "commissions");
        setCommissionRecords(list && list->is_array() ? *list : Json::array());
        // A cache is written only with a non-empty list.
        if (m_context.settings && !m_commissionRecords.empty())
            m_context.settings->saveCommissionHistoryCache(m_commissionRecords);
    }
    co_return statsLoaded || historyLoaded;
}

QCoro::Task<bool> ReferralState::loadCommissionHistory(bool force)
{
    QPointer<ReferralState> self(this);
    SettingsProvider *settings = m_context.settings;
    if (!force && settings) {
        if (settings->cachedCommissionStats() && settings->cachedCommissionStats()->is_object()
            && m_commissionStats.empty()) {
            m_commissionStats = *settings->cachedCommissionStats();
            notify();
        }
        const std::optional<Json> &cachedHistory = settings->cachedCommissionHistory();
        if (cachedHistory && cachedHistory->is_array() && !cachedHistory->empty() && m_commissionRecords.empty()) {
            setCommissionRecords(*cachedHistory);
            notify();
        }
    }
    auto guarded = runGuarded<bool>([this, force] { return commissionBody(force); }, nullptr, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    if (!self)
        co_return false;
    if (!outcome.isSuccess())
        setError(outcome.error());
    notify();
    co_return outcome.isSuccess() && outcome.data().value_or(false);
}

// ---- views ---------------------------------------------------------------------

std::optional<qint64> ReferralState::firstCommissionPercent() const
{
    if (m_firstCommissionRates.isEmpty())
        return std::nullopt;
    return percent(m_firstCommissionRates.front());
}

QMap<int, qint64> ReferralState::downlineCountsByLevel() const
{
    QMap<int, qint64> counts;
    const Json *downline = JsonRead::find(m_affiliateData, "downline");
    if (!downline || !downline->is_array())
        return counts;
    for (size_t level = 0; level < downline->size(); ++level) {
        const Json &records = (*downline)[level];
        counts.insert(static_cast<int>(level), records.is_array() ? static_cast<qint64>(records.size()) : 0);
    }
    return counts;
}

QMap<int, qint64> ReferralState::downlineJoinedThisMonth() const
{
    QMap<int, qint64> counts;
    const Json *downline = JsonRead::find(m_affiliateData, "downline");
    if (!downline || !downline->is_array())
        return counts;
    const QDate today = Clock::instance().wallNow().toDateTime().date();
    const UtcTime monthStart = UtcTime::fromUtcFields(today.year(), today.month(), 1);
    for (size_t level = 0; level < downline->size(); ++level) {
        const Json &records = (*downline)[level];
        qint64 joined = 0;
        if (records.is_array()) {
            for (const Json &record : records) {
                const std::optional<QString> created = JsonRead::stringIfString(record, "created_at");
                if (!created)
                    continue;
                const std::optional<UtcTime> at = DateHelpers::tryParseServerTime(*created);
                if (at && *at >= monthStart)
                    ++joined;
            }
        }
        counts.insert(static_cast<int>(level), joined);
    }
    return counts;
}

QVariant ReferralState::firstCommissionPercentVariant() const
{
    const std::optional<qint64> p = firstCommissionPercent();
    return p ? QVariant(*p) : QVariant();
}

QVariantMap ReferralState::payoutConfigVariant() const
{
    return jsonToVariant(m_payoutConfig).toMap();
}

QVariantMap ReferralState::affiliateDataVariant() const
{
    return jsonToVariant(m_affiliateData).toMap();
}

QVariantMap ReferralState::commissionStatsVariant() const
{
    return jsonToVariant(m_commissionStats).toMap();
}

QVariantList ReferralState::downlineCountsVariant() const
{
    return countsAsList(downlineCountsByLevel());
}

QVariantList ReferralState::downlineJoinedVariant() const
{
    return countsAsList(downlineJoinedThisMonth());
}

#include "moc_referralstate.cpp"
