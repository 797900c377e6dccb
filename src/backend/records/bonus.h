#pragma once

#include "json.h"

#include <QString>

#include <optional>

// A bonus of the bonus lists, or the bonus a claim granted.
struct Bonus
{
    QString name;
    double days = 0;
    std::optional<bool> available;
    std::optional<bool> claimed;
    std::optional<QString> reason;

    static Bonus fromJson(const Json &json);
    // Always writes name and days; the rest only when present.
    Json toJson() const;

    bool operator==(const Bonus &) const = default;
};
