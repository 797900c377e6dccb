#pragma once

#include "json.h"
#include "utctime.h"

#include <optional>

// The user's rating of the app (GET and POST "/review"); every member may be
// missing.
struct Review
{
    std::optional<qint64> stars;
    std::optional<UtcTime> createdAt; // none when missing or not a time
    std::optional<UtcTime> updatedAt;

    static Review fromJson(const Json &json);
    // Each member only when present.
    Json toJson() const;

    bool operator==(const Review &) const = default;
};

// Body of POST "/review".
struct ReviewRequest
{
    qint64 stars = 0;

    Json toJson() const;
};
