#pragma once

#include "json.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class PendingRequest;

// What a caller may learn of the raw exchange (the bootstrap prefetch).
struct ResponseCapture
{
    std::optional<int> status;
    std::optional<Json> body;
};

// How one call is made: its session, body and headers, its limits and
// retries, and what the pipeline carries from one attempt to the next.
struct RequestOptions
{
    bool requiresAuth = false;
    bool sendTokenIfAvailable = false;
    std::optional<Json> body;
    QMap<QString, QString> headers;
    bool quick = false;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::milliseconds> attemptTimeout;
    bool retry = true;
    // The request goes to the server at most once (a call that creates an
    // account or a device): once its body may have left, it is neither
    // re-sent on a fresh connection nor retried; retries still apply when
    // the connection failed before anything was sent.
    bool sentAtMostOnce = false;
    std::optional<int> maxRetries;
    int attempt = 0;
    bool freshConnectionRetried = false;
    std::shared_ptr<PendingRequest> pending;
    std::shared_ptr<ResponseCapture> capture;
    bool background = false;
    bool reportFailures = true;
};
