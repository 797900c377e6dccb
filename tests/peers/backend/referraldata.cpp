/*
 * Keeps referral commissions and wallets for the backend's accounts and serves them over three
 * paths. A purchase enters through recordPurchase(), which climbs the chain of referrers, files a
 * commission for each earner and calls credit() to raise balance and clearing sum and log a
 * transaction. Balances live in the accounts of BackendData, while commissions, clearing sums and
 * transactions are held here by account id. Of the request handlers only withdraw() changes
 * anything; all of them first look up the account and answer unauthorized without one. Amounts are
 * whole cents.
 */
#include "referraldata.h"

#include "datehelpers.h"
#include "peeranswers.h"
#include "recordjson.h"

#include <QtMath>

namespace Answers = PeerAnswers;

namespace {

// Returns a reference, so the fallback is a static object that outlives the call. With no usable
// rule the callers find no members in it and use their own defaults.
const Json &ruleOf(const BackendData &data)
{
    static const Json none = Json::object();
    const Json &d = data.ruleData();
    return d.is_object() && d.contains("rule") && d["rule"].is_object() ? d["rule"] : none;
}

} // namespace

// The accounts must already be in `data` for the first one to be credited: 62000 available and
// 8000 clearing raise its balance by 70000, logged as one transaction. `data` is also the QObject
// parent and deletes this object.
ReferralData::ReferralData(BackendData &data, BackendPeer *peer)
    : QObject(&data)
    , m_data(data)
{
    // The first account has earned something: most is available, some clears.
    if (!m_data.accounts().isEmpty())
        credit(m_data.accounts().first().id, 62000, 8000);

    // On each path GET answers a summary and POST the list behind it, so POST creates nothing
    // here. PUT on the wallet is the withdrawal.
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    peer->route(get, QStringLiteral("/commission"), [this](const PeerRequest &r) { return stats(r); });
    peer->route(post, QStringLiteral("/commission"), [this](const PeerRequest &r) { return history(r); });
    peer->route(get, QStringLiteral("/affiliate"), [this](const PeerRequest &r) { return affiliate(r); });
    peer->route(post, QStringLiteral("/affiliate"), [this](const PeerRequest &r) { return downline(r); });
    peer->route(get, QStringLiteral("/wallet"), [this](const PeerRequest &r) { return wallet(r); });
    peer->route(post, QStringLiteral("/wallet"), [this](const PeerRequest &r) { return transactions(r); });
    peer->route(QStringLiteral("PUT"), QStringLiteral("/wallet"), [this](const PeerRequest &r) { return withdraw(r); });
}

// Read from the rule data at each call, so a changed rule counts from the next request. A value
// that is not an integer is passed over for the default.
qint64 ReferralData::minimumWithdrawal() const
{
    const Json &rule = ruleOf(m_data);
    return rule.contains("min_withdraw_config") && rule["min_withdraw_config"].is_number_integer()
               ? rule["min_withdraw_config"].get<qint64>()
               : 50000;
}

// Entries that are not strings are skipped; if none is left, the built-in three apply.
QStringList ReferralData::supportedCurrencies() const
{
    QStringList out;
    const Json &rule = ruleOf(m_data);
    if (rule.contains("supported_currencies") && rule["supported_currencies"].is_array()) {
        for (const Json &c : rule["supported_currencies"]) {
            if (c.is_string())
                out.append(QString::fromStdString(c.get<std::string>()));
        }
    }
    return out.isEmpty() ? QStringList{QStringLiteral("HKD"), QStringLiteral("AUD"), QStringLiteral("CNY")} : out;
}

// Only logs: changing the balance is up to the caller. The amount is signed, negative for money
// going out. New entries go to the front, so the list is newest first, and the id counter runs
// across all accounts.
void ReferralData::addTransaction(const QString &accountId, const char *type, qint64 amount, const QString &reason,
                                  const QString &reference, const char *status)
{
    Json t = Json::object();
    t["id"] = QStringLiteral("tx-%1").arg(m_nextTransaction++).toStdString();
    t["type"] = type;
    t["amount"] = amount;
    t["reason"] = reason.toStdString();
    t["reference"] = reference.toStdString();
    t["status"] = status;
    t["created_at"] = Answers::nowText();
    m_wallets[accountId].transactions.prepend(t);
}

// The balance includes what is still clearing. credit(id, 0, 500) raises both by 500, so the
// difference between them, the available part, does not move. An unknown account is ignored.
void ReferralData::credit(const QString &accountId, qint64 available, qint64 clearing)
{
    BackendData::Account *a = m_data.findAccount(accountId);
    if (!a)
        return;
    a->balance += available + clearing;
    m_wallets[accountId].clearing += clearing;
    // One entry covers the whole sum, marked as clearing even if just a part of it is.
    addTransaction(accountId, "commission", available + clearing, QStringLiteral("Referral commission"), QString(),
                   clearing > 0 ? "clearing" : "completed");
}

// Pays each referrer above the buyer by distance, taking the share from the full purchase and not
// from the commission below. With the built-in rates 10000 cents give 2000, 1000 and 500, as far
// as kMaxDistance allows. The rate is turned into an integer first and the division drops the
// rest: 1999 cents at 0.05 is 1999 * 500 / 10000 = 99.
void ReferralData::recordPurchase(const QString &buyerId, qint64 cents)
{
    QList<double> rates{0.2, 0.1, 0.05};
    const Json &rule = ruleOf(m_data);
    if (rule.contains("default_commission_rates") && rule["default_commission_rates"].is_array()) {
        // A configured list replaces the built-in rates entirely, so an empty one pays nobody. An
        // entry that is not a number counts as 0 to keep the later rates at their distance.
        rates.clear();
        for (const Json &r : rule["default_commission_rates"])
            rates.append(r.is_number() ? r.get<double>() : 0.0);
    }
    const BackendData::Account *source = m_data.account(buyerId);
    const BackendData::Account *current = source;
    // Bounded by the number of rates as well, because distance - 1 is the index into them. The
    // bound also ends the walk if accounts refer to each other in a ring. An unknown buyer gives a
    // null pointer and the loop never starts.
    for (int distance = 1; current && distance <= qMin<qsizetype>(kMaxDistance, rates.size()); ++distance) {
        const BackendData::Account *earner = nullptr;
        for (const BackendData::Account &a : m_data.accounts()) {
            if (current->referrer && a.referralCode == *current->referrer)
                earner = &a;
        }
        // No referrer, or a code that belongs to no account, ends the chain.
        if (!earner)
            break;
        // In whole cents, the rate in hundredths of a percent.
        const qint64 amount = cents * qRound64(rates[distance - 1] * 10000) / 10000;
        Json c = Json::object();
        c["id"] = m_nextCommission++;
        c["aff_id"] = earner->id.toLongLong();
        // The source stays the buyer at every distance, while `current` moves up; commissionFrom()
        // depends on this.
        c["src_id"] = source->id.toLongLong();
        c["amount"] = amount;
        c["distance"] = distance;
        c["created_at"] = Answers::nowText();
        m_commissions[earner->id].prepend(c);
        // All of it is credited as clearing, so a fresh commission cannot be withdrawn at once.
        credit(earner->id, 0, amount);
        current = earner;
    }
}

// Direct referrals only, matched by referral code and not by account id. An unknown account has
// none.
QList<const BackendData::Account *> ReferralData::referralsOf(const QString &accountId) const
{
    QList<const BackendData::Account *> out;
    const BackendData::Account *a = m_data.account(accountId);
    if (!a)
        return out;
    for (const BackendData::Account &other : m_data.accounts()) {
        if (other.referrer && *other.referrer == a->referralCode)
            out.append(&other);
    }
    return out;
}

// Counts what the source's own purchases brought the earner. Purchases by people the source
// referred are filed under their own buyer and are not included.
qint64 ReferralData::commissionFrom(const QString &earnerId, const QString &sourceId) const
{
    qint64 sum = 0;
    for (const Json &c : m_commissions.value(earnerId)) {
        if (c.value("src_id", qint64(0)) == sourceId.toLongLong())
            sum += c.value("amount", qint64(0));
    }
    return sum;
}

// The count is that of the account's own direct referrals, whereas the commission is what the
// referrer earned from this account.
Json ReferralData::referralRecord(const BackendData::Account &account, const QString &referrerId) const
{
    Json r = Json::object();
    r["id"] = account.id.toLongLong();
    r["code"] = account.referralCode.toStdString();
    r["user_id"] = account.id.toStdString();
    r["referrer_id"] = referrerId.toStdString();
    r["count"] = referralsOf(account.id).size();
    r["commission"] = commissionFrom(referrerId, account.id);
    r["status"] = "active";
    r["created_at"] = account.createdAt.toStdString();
    r["updated_at"] = account.createdAt.toStdString();
    return r;
}

PeerResponse ReferralData::stats(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const QList<Json> entries = m_commissions.value(a->id);
    const RecordJson::CivilDate today = RecordJson::civilDate(DateHelpers::nowUtc());
    qint64 total = 0, month = 0;
    QList<qint64> byDistance(kMaxDistance, 0);
    for (const Json &c : entries) {
        const qint64 amount = c.value("amount", qint64(0));
        total += amount;
        const auto at = DateHelpers::tryParseServerTime(QString::fromStdString(c.value("created_at", std::string())));
        if (at) {
            const RecordJson::CivilDate d = RecordJson::civilDate(*at);
            // The year is compared too, or the same month of an earlier year would count. An entry
            // whose time cannot be read stays in the total but not in the month.
            if (d.year == today.year && d.month == today.month)
                month += amount;
        }
        const qint64 distance = c.value("distance", qint64(0));
        // Guards the index: an entry without a distance reads as 0 and is left out of the levels.
        if (distance >= 1 && distance <= kMaxDistance)
            byDistance[distance - 1] += amount;
    }
    Json levels = Json::object();
    // Keys are "1" up to kMaxDistance and all are present; a distance without earnings is sent as
    // null, not 0.
    for (int i = 0; i < kMaxDistance; ++i)
        levels[std::to_string(i + 1)] = byDistance[i] > 0 ? Json(byDistance[i]) : Json(nullptr);
    Json out = Json::object();
    out["total_earned"] = total;
    out["this_month"] = month;
    out["total_count"] = entries.size();
    out["total_commission"] = total;
    out["by_distance"] = levels;
    return Answers::ok(out);
}

// Newest first, the order in which recordPurchase() files them. The total is the number of
// entries, not a sum of money.
PeerResponse ReferralData::history(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    Json list = Json::array();
    for (const Json &c : m_commissions.value(a->id))
        list.push_back(c);
    Json out = Json::object();
    out["commissions"] = list;
    out["total"] = list.size();
    return Answers::ok(out);
}

PeerResponse ReferralData::affiliate(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const qsizetype referred = referralsOf(a->id).size();
    qint64 earned = 0;
    for (const Json &c : m_commissions.value(a->id))
        earned += c.value("amount", qint64(0));
    Json out = Json::object();
    out["id"] = a->id.toLongLong();
    out["code"] = a->referralCode.toStdString();
    // Direct referrals alone decide the tier: 4 give tier 1, 5 give tier 2 and 20 give tier 3.
    out["tier"] = referred >= 20 ? 3 : referred >= 5 ? 2 : 1;
    out["total_count"] = referred;
    out["total_commission"] = earned;
    out["status"] = "active";
    out["created_at"] = a->createdAt.toStdString();
    return Answers::ok(out);
}

PeerResponse ReferralData::downline(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const auto body = JsonText::parse(request.body);
    if (!body || !body->is_object())
        return Answers::refusal(400, QStringLiteral("Request body must be a JSON object"));
    // Without a depth the answer goes as deep as commissions do.
    const qint64 depth = Answers::integer(*body, "depth").value_or(kMaxDistance);
    if (depth < 1 || depth > kMaxDistance)
        return Answers::refusal(400, QStringLiteral("Invalid depth"));
    // Level by level; an empty level is sent as null.
    Json levels = Json::array();
    // Breadth first: the children found on one level are the parents of the next. If A referred B
    // and C, and C referred D, a depth of 3 gives [B, C], [D] and null, so the list has as many
    // entries as the depth asked for even when the chain ends early.
    QList<const BackendData::Account *> current{a};
    for (qint64 level = 0; level < depth; ++level) {
        QList<const BackendData::Account *> next;
        Json records = Json::array();
        for (const BackendData::Account *parent : std::as_const(current)) {
            for (const BackendData::Account *child : referralsOf(parent->id)) {
                records.push_back(referralRecord(*child, parent->id));
                next.append(child);
            }
        }
        levels.push_back(records.empty() ? Json(nullptr) : records);
        current = next;
    }
    Json out = Json::object();
    out["levels"] = depth;
    out["downline"] = levels;
    return Answers::ok(out);
}

PeerResponse ReferralData::wallet(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const qint64 clearing = m_wallets.value(a->id).clearing;
    Json out = Json::object();
    out["id"] = ("w-" + a->id).toStdString();
    out["balance"] = a->balance;
    out["clearing_balance"] = clearing;
    // Floored at 0 in case more is clearing than the balance holds. withdraw() works out the same
    // figure and must stay in step with it.
    out["available_balance"] = qMax<qint64>(a->balance - clearing, 0);
    // The time is seven days from this request, not a stored date, and the member is absent when
    // nothing is clearing.
    if (clearing > 0)
        out["next_available_at"] = RecordJson::formatTime(DateHelpers::nowUtc() + std::chrono::hours(24 * 7)).toStdString();
    out["currency"] = kCurrency;
    out["status"] = "active";
    return Answers::ok(out);
}

PeerResponse ReferralData::transactions(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    Json list = Json::array();
    for (const Json &t : m_wallets.value(a->id).transactions)
        list.push_back(t);
    Json out = Json::object();
    // Built the same way as the id in wallet(), so both answers name the same wallet.
    out["wallet_id"] = ("w-" + a->id).toStdString();
    out["balance"] = a->balance;
    out["currency"] = kCurrency;
    out["transactions"] = list;
    return Answers::ok(out);
}

// Takes out everything available, as the request names no amount. The checks run before any
// change, so a refused request leaves balance and transactions as they were.
PeerResponse ReferralData::withdraw(const PeerRequest &request)
{
    BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const Json body = Answers::bodyOf(request);
    // All six must be there as text; name and account are then held to the stricter givenText().
    for (const char *key : {"name", "account", "address", "city", "post", "target_currency"}) {
        if (!Answers::text(body, key))
            return Answers::refusal(400, QStringLiteral("Missing withdrawal details"));
    }
    if (!Answers::givenText(body, "name") || !Answers::givenText(body, "account"))
        return Answers::refusal(400, QStringLiteral("Account holder and account are required"));
    // Can be dereferenced because the loop above has refused a body without it.
    const QString currency = *Answers::text(body, "target_currency");
    if (!supportedCurrencies().contains(currency))
        return Answers::refusal(400, QStringLiteral("Unsupported currency"));
    // What is clearing stays behind: with a balance of 70000 and 8000 clearing, 62000 goes out and
    // 8000 remains, after which nothing is available.
    const qint64 available = qMax<qint64>(a->balance - m_wallets.value(a->id).clearing, 0);
    if (available < minimumWithdrawal())
        return Answers::refusal(400, QStringLiteral("Insufficient balance"));
    // Read before addTransaction() advances the counter, so the reference shares its number with
    // the entry: "wd-7" belongs to "tx-7".
    const QString reference = QStringLiteral("wd-%1").arg(m_nextTransaction);
    // The balance drops at once although the withdrawal is still pending, so a second request
    // cannot take the same money again.
    a->balance -= available;
    addTransaction(a->id, "withdrawal", -available, QStringLiteral("Withdrawal in ") + currency, reference, "pending");
    Json out = Json::object();
    out["id"] = reference.toStdString();
    out["amount"] = available;
    out["target_currency"] = currency.toStdString();
    out["status"] = "pending";
    return Answers::ok(out, QStringLiteral("Withdrawal request submitted"));
}

#include "moc_referraldata.cpp"
