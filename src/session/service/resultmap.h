#pragma once

#include "json.h"

#include <QString>

#include <optional>

// What every operation of ApiService answers: a code (0 is success; a
// backend's non-zero code passes through; 401 not signed in, 429 rate limited
// with cached data, 500 an error inside the operation), a message for the
// user, and the payload in plain JSON (none on failure). A few operations add
// "guarded", "fromCache" or "status".
struct ResultMap
{
    qint64 code = 0;
    QString message;
    std::optional<Json> data;
    std::optional<bool> guarded;
    std::optional<bool> fromCache;
    std::optional<QString> status;

    bool isSuccess() const { return code == 0; }

    static ResultMap of(qint64 code, const QString &message, std::optional<Json> data = std::nullopt)
    {
        ResultMap r;
        r.code = code;
        r.message = message;
        r.data = std::move(data);
        return r;
    }

    // {"code", "message", "data", then the extra keys that are set}.
    Json toJson() const;
    // The data's member `key`, or null.
    Json dataValue(const char *key) const;
};
