#pragma once

#include "async.h"
#include "json.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// One entry of the response cache: the body of a cacheable call, shared by
// every identical call that starts while it is being fetched.
class PendingRequest
{
public:
    PendingRequest(QString key, std::optional<QString> token, std::chrono::milliseconds createdAt)
        : key(std::move(key)), token(std::move(token)), createdAt(createdAt)
    {
    }

    const QString key;
    const std::optional<QString> token;
    const std::chrono::milliseconds createdAt; // monotonic; the start of the call

    // Completes once: with the body, or with nothing when the call was abandoned.
    void complete(std::optional<Json> body);
    bool isCompleted() const { return m_latch.isOpen(); }
    const std::optional<Json> &body() const { return m_body; }
    // Waits for completion at most `limit`; the body, or nothing.
    QCoro::Task<std::optional<Json>> wait(std::chrono::milliseconds limit);

private:
    Latch m_latch;
    std::optional<Json> m_body;
};
