/*
 * Reads wallet balances and transaction lists, and writes the account details for a withdrawal.
 * Unlike the lenient records, the wallet readers refuse a reply that lacks an identifier, balance
 * or currency, since a default there would pass for real data. The required helpers check presence
 * first and then leave the type check to the JsonRead readers.
 */
#include "wallet.h"

#include "recordjson.h"

#include <algorithm>

using namespace RecordJson;

namespace {

// A member the reply cannot do without.
const Json &required(const Json &json, const char *key)
{
    // A member that is null is treated like an absent one. The returned reference points into json
    // and is valid only as long as json is.
    const Json *value = JsonRead::member(json, key);
    if (!value)
        throw ClientError(ClientError::Kind::Type,
                          QStringLiteral("Null check operator used on a null value (member \"%1\")").arg(QLatin1String(key)));
    return *value;
}

QString requiredString(const Json &json, const char *key)
{
    required(json, key);
    return JsonRead::string(json, key);
}

qint64 requiredInteger(const Json &json, const char *key)
{
    // Must run before the dereference below: optInteger gives none for a missing member, and
    // dereferencing that is undefined behaviour.
    required(json, key);
    return *JsonRead::optInteger(json, key);
}

} // namespace

WalletBalance WalletBalance::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("WalletBalance"));
    WalletBalance w;
    w.id = requiredString(json, "id");
    w.balance = requiredInteger(json, "balance");
    std::optional<qint64> held = JsonRead::optInteger(json, "clearing_balance");
    // The second name is consulted only when the first is missing. A clearing_balance of 0 counts
    // as present and wins over a held_balance of 500.
    if (!held)
        held = JsonRead::optInteger(json, "held_balance");
    w.heldBalance = held.value_or(0);
    // A server that does not say what is available offers the balance.
    w.availableBalance = JsonRead::optInteger(json, "available_balance").value_or(w.balance);
    w.nextAvailableAt = optStringTime(json, "next_available_at");
    w.currency = requiredString(json, "currency");
    w.status = requiredString(json, "status");
    return w;
}

WalletTransactions WalletTransactions::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("WalletTransactions"));
    WalletTransactions w;
    w.walletId = requiredString(json, "wallet_id");
    w.balance = requiredInteger(json, "balance");
    w.currency = requiredString(json, "currency");
    // A missing list means no transactions, but a value of another kind is an error.
    if (const Json *list = JsonRead::member(json, "transactions")) {
        if (!list->is_array())
            throw ClientError(ClientError::Kind::Type,
                              QStringLiteral("type '%1' is not a subtype of type 'List' (member \"transactions\")")
                                  .arg(JsonRead::typeName(*list)));
        w.transactions.reserve(static_cast<qsizetype>(list->size()));
        // Entries stay raw JSON and need only be objects; a single one that is not fails the whole
        // reply.
        for (const Json &item : *list)
            w.transactions.append(JsonRead::requireObject(item, QStringLiteral("transaction")));
    }
    return w;
}

Json WithdrawalAccount::toJson() const
{
    Json out = Json::object();
    out["name"] = utf8(name);
    out["account"] = utf8(account);
    out["address"] = utf8(address);
    out["city"] = utf8(city);
    out["post"] = utf8(post);
    out["target_currency"] = utf8(targetCurrency);
    return out;
}
