#pragma once

#include "apiresponse.h"
#include "json.h"
#include "requestoptions.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What the bootstrap prefetch needs from the client it fills: the session
// token, the cache and its generation, and calls sent the client's way. The
// client implements it.
class PrefetchHost
{
public:
    virtual const std::optional<QString> &token() const = 0;
    // Changes whenever the user-scoped answers are dropped.
    virtual qint64 cacheGeneration() const = 0;
    // One call through the client, its data kept as JSON; raises as the
    // client's request does.
    virtual QCoro::Task<ApiResponse<Json>> requestJson(QString path, QString method, RequestOptions options) = 0;
    // A fresh cache entry (answered or on its way) exists for `key`.
    virtual bool hasCached(const QString &key) = 0;
    // Stores a body the bootstrap fetched, as an entry completed at birth.
    virtual void storeCompleted(const QString &key, const Json &body) = 0;
    // Drops every cache entry.
    virtual void clearPending() = 0;

protected:
    ~PrefetchHost() = default;
};
