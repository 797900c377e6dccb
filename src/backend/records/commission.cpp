/*
 * Converts the commission figures and history between JSON and records. Missing amounts and counts
 * are read as 0, and a fault raises ClientError before a record is returned. The statistics carry
 * a map from distance level to amount whose JSON keys are texts, so reading parses each key and
 * writing formats it again. The history passes its list items through Commission in both
 * directions.
 */
#include "commission.h"

#include "recordjson.h"

#include <limits>

using namespace RecordJson;

namespace {

// Merges a missing member with an explicit 0; callers cannot tell them apart.
qint64 integerOrZero(const Json &json, const char *key)
{
    return JsonRead::optInteger(json, key).value_or(0);
}

// A list member: absent or null is empty; any other value must be a list.
const Json *listMember(const Json &json, const char *key)
{
    const Json *value = JsonRead::member(json, key);
    if (value && !value->is_array())
        throw ClientError(ClientError::Kind::Type,
                          QStringLiteral("type '%1' is not a subtype of type 'List' (member \"%2\")")
                              .arg(JsonRead::typeName(*value), QString::fromUtf8(key)));
    return value;
}

// The amount of one distance level: an integer, or null for 0.
qint64 levelAmount(const Json &value)
{
    if (value.is_null())
        return 0;
    // Non-negative integers are parsed as unsigned, so 500 passes here. The bound keeps the cast
    // in range: 9223372036854775808 is one too many and ends at the throw.
    if (value.is_number_unsigned()
        && value.get<Json::number_unsigned_t>() <= Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
        return static_cast<qint64>(value.get<Json::number_unsigned_t>());
    // The integer test is true for unsigned values too, so they are excluded here; otherwise one
    // past the bound above would be converted to a wrong amount. -3 passes, 2.5 does not.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    throw ClientError(ClientError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type 'int' (a level of \"by_distance\")")
                          .arg(JsonRead::typeName(value)));
}

} // namespace

CommissionStats CommissionStats::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("CommissionStats"));
    CommissionStats s;
    s.totalEarned = integerOrZero(json, "total_earned");
    s.thisMonth = integerOrZero(json, "this_month");
    s.totalCount = integerOrZero(json, "total_count");
    s.totalCommission = integerOrZero(json, "total_commission");
    if (const Json *levels = JsonRead::optObject(json, "by_distance")) {
        for (auto it = levels->begin(); it != levels->end(); ++it) {
            bool ok = false;
            const qint64 level = QString::fromStdString(it.key()).toLongLong(&ok, 10);
            // The key is checked before its amount, so {"x": "y"} fails as a format fault, not a
            // type fault. The whole key must be a number: "1a" is refused.
            if (!ok)
                throw ClientError(ClientError::Kind::Format, QStringLiteral("Invalid distance level in \"by_distance\""));
            // An equal key is replaced: "1" and "01" both parse to 1, and the amount visited later
            // stays.
            s.byDistance.insert(level, levelAmount(it.value()));
        }
    }
    return s;
}

Json CommissionStats::toJson() const
{
    Json out = Json::object();
    out["total_earned"] = totalEarned;
    out["this_month"] = thisMonth;
    out["total_count"] = totalCount;
    out["total_commission"] = totalCommission;
    Json levels = Json::object();
    // QMap runs in numeric key order, so 2 comes before 10; sorting the texts would reverse them.
    for (auto it = byDistance.cbegin(); it != byDistance.cend(); ++it)
        levels[QString::number(it.key()).toStdString()] = it.value();
    // Written even when there are no levels, as an empty object.
    out["by_distance"] = std::move(levels);
    return out;
}

Commission Commission::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Commission"));
    Commission c;
    c.id = integerOrZero(json, "id");
    c.affId = integerOrZero(json, "aff_id");
    c.srcId = integerOrZero(json, "src_id");
    c.amount = integerOrZero(json, "amount");
    c.distance = integerOrZero(json, "distance");
    c.createdAt = serverTime(json, "created_at");
    return c;
}

Json Commission::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["aff_id"] = affId;
    out["src_id"] = srcId;
    out["amount"] = amount;
    out["distance"] = distance;
    out["created_at"] = timeValue(createdAt);
    return out;
}

CommissionHistory CommissionHistory::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("CommissionHistory"));
    CommissionHistory h;
    if (const Json *list = listMember(json, "commissions")) {
        h.commissions.reserve(static_cast<qsizetype>(list->size()));
        for (const Json &item : *list)
            h.commissions.append(Commission::fromJson(item));
    }
    // Taken from the reply as it is and not compared with the number of items read.
    h.total = integerOrZero(json, "total");
    return h;
}

Json CommissionHistory::toJson() const
{
    Json out = Json::object();
    out["total"] = total;
    Json list = Json::array();
    for (const Commission &c : commissions)
        list.push_back(c.toJson());
    out["commissions"] = std::move(list);
    return out;
}
