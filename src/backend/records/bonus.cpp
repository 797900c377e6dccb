/*
 * Reads a bonus from a reply and writes it back, keeping absent optional members apart from false
 * or empty ones.
 */
#include "bonus.h"

Bonus Bonus::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Bonus"));
    Bonus b;
    b.name = JsonRead::string(json, "name");
    b.days = JsonRead::optNumber(json, "days").value_or(0);
    b.available = JsonRead::optBool(json, "available");
    b.claimed = JsonRead::optBool(json, "claimed");
    b.reason = JsonRead::optString(json, "reason");
    return b;
}

Json Bonus::toJson() const
{
    Json out = Json::object();
    out["name"] = name.toStdString();
    out["days"] = days;
    // Tests presence, not the flag, so an explicit false is written as well.
    if (available)
        out["available"] = *available;
    if (claimed)
        out["claimed"] = *claimed;
    if (reason)
        out["reason"] = reason->toStdString();
    return out;
}
