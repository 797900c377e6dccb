/*
 * Reads the user's rating and writes it back or as a request body; an absent member stays absent
 * in both directions instead of becoming zero or now.
 */
#include "review.h"

#include "recordjson.h"

using namespace RecordJson;

Review Review::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Review"));
    Review r;
    r.stars = optWholeNumber(json, "stars");
    r.createdAt = optStringTime(json, "created_at");
    r.updatedAt = optStringTime(json, "updated_at");
    return r;
}

Json Review::toJson() const
{
    // With nothing set this yields an empty object, not null.
    Json out = Json::object();
    if (stars)
        out["stars"] = *stars;
    if (createdAt)
        out["created_at"] = timeValue(*createdAt);
    if (updatedAt)
        out["updated_at"] = timeValue(*updatedAt);
    return out;
}

Json ReviewRequest::toJson() const
{
    Json out = Json::object();
    out["stars"] = stars;
    return out;
}
