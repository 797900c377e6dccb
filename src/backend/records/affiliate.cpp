/*
 * Turns the affiliate replies into records and back into JSON, and builds the downline request
 * body. Reading is strict for the user's own code, where a missing member is refused, and lenient
 * for referred users, where missing members take defaults. A downline is read level by level, each
 * element going through ReferralRecord::fromJson, so one faulty referral raises ClientError and no
 * partial tree is returned. Writing takes the same route through ReferralRecord::toJson.
 */
#include "affiliate.h"

#include "recordjson.h"

using namespace RecordJson;

namespace {

// A list member: absent or null is none; any other value must be a list.
const Json *optList(const Json &json, const char *key)
{
    const Json *value = JsonRead::member(json, key);
    if (value && !value->is_array())
        throw ClientError(ClientError::Kind::Type,
                          QStringLiteral("type '%1' is not a subtype of type 'List' (member \"%2\")")
                              .arg(JsonRead::typeName(*value), QString::fromUtf8(key)));
    return value;
}

} // namespace

AffiliateCode AffiliateCode::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("AffiliateCode"));
    // Presence is checked for the whole set before a value is read, so a missing member is
    // reported ahead of a wrong type: {"id": "x"} is refused for the missing code, not for the
    // text id. The dereferences of optInteger below rely on this loop; a required integer added
    // there needs its key here too.
    for (const char *key : {"id", "code", "tier", "total_count", "total_commission", "status", "created_at"}) {
        if (!JsonRead::member(json, key))
            refuse(QStringLiteral("API missing required field: ") + QLatin1String(key));
    }
    AffiliateCode a;
    a.id = *JsonRead::optInteger(json, "id");
    a.code = JsonRead::string(json, "code");
    a.tier = *JsonRead::optInteger(json, "tier");
    a.totalCount = *JsonRead::optInteger(json, "total_count");
    a.totalCommission = *JsonRead::optInteger(json, "total_commission");
    a.status = JsonRead::string(json, "status");
    // A missing time is already ruled out here, so the fallback to now is left for an empty text.
    a.createdAt = stringTime(json, "created_at");
    return a;
}

Json AffiliateCode::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["code"] = utf8(code);
    out["tier"] = tier;
    out["total_count"] = totalCount;
    out["total_commission"] = totalCommission;
    out["status"] = utf8(status);
    out["created_at"] = timeValue(createdAt);
    return out;
}

ReferralRecord ReferralRecord::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("ReferralRecord"));
    ReferralRecord r;
    r.id = JsonRead::optInteger(json, "id").value_or(0);
    r.code = JsonRead::string(json, "code");
    // The id may arrive as a number or a text; 12 becomes "12" and is written back as a text.
    r.userId = text(json, "user_id");
    r.referrerId = optText(json, "referrer_id");
    r.count = JsonRead::optInteger(json, "count").value_or(0);
    r.commission = JsonRead::optInteger(json, "commission").value_or(0);
    r.status = JsonRead::string(json, "status", QStringLiteral("active"));
    r.createdAt = serverTime(json, "created_at");
    r.updatedAt = serverTime(json, "updated_at");
    return r;
}

Json ReferralRecord::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["code"] = utf8(code);
    out["user_id"] = utf8(userId);
    putIfPresent(out, "referrer_id", referrerId);
    out["count"] = count;
    out["commission"] = commission;
    out["status"] = utf8(status);
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}

Downline Downline::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Downline"));
    Downline d;
    // Taken as sent, with no comparison to the number of lists read below.
    d.levels = JsonRead::optInteger(json, "levels").value_or(0);
    if (const Json *levels = optList(json, "downline")) {
        d.downline.reserve(static_cast<qsizetype>(levels->size()));
        for (const Json &level : *levels) {
            QList<ReferralRecord> records;
            // A null level still adds an empty list, so that position keeps meaning distance:
            // [[a], null, [b]] gives sizes 1, 0, 1 and b stays at level 3.
            if (!level.is_null()) {
                if (!level.is_array())
                    throw ClientError(ClientError::Kind::Type,
                                      QStringLiteral("type '%1' is not a subtype of type 'List' (a level of \"downline\")")
                                          .arg(JsonRead::typeName(level)));
                records.reserve(static_cast<qsizetype>(level.size()));
                for (const Json &item : level)
                    records.append(ReferralRecord::fromJson(item));
            }
            d.downline.append(std::move(records));
        }
    }
    return d;
}

Json Downline::toJson() const
{
    Json out = Json::object();
    out["levels"] = levels;
    Json levelList = Json::array();
    for (const QList<ReferralRecord> &level : downline) {
        Json records = Json::array();
        for (const ReferralRecord &r : level)
            records.push_back(r.toJson());
        levelList.push_back(std::move(records));
    }
    out["downline"] = std::move(levelList);
    return out;
}

Json DownlineRequest::toJson() const
{
    Json out = Json::object();
    // Tests presence, not the value, so a depth of 0 is sent.
    if (depth)
        out["depth"] = *depth;
    return out;
}
