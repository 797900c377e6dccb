#pragma once

#include "json.h"
#include "utctime.h"

#include <QString>

#include <optional>

// One notice of GET "/notices". Nothing in a notice fails the reply it came
// in: its texts take any value's text form and a time that does not read is
// left out (unknown, never the epoch: such a notice has no time to show).
struct Notice
{
    QString id;
    QString title;
    QString content;
    QString status = QStringLiteral("published");
    std::optional<UtcTime> createdAt; // none when missing or not a time
    std::optional<UtcTime> updatedAt;
    bool isRead = false; // only the JSON boolean true reads as read

    static Notice fromJson(const Json &json);
    // The same notice, read.
    Notice copyAsRead() const;

    bool operator==(const Notice &) const = default;
};
