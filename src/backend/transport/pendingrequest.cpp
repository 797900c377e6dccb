#include "pendingrequest.h"

#include "clock.h"

void PendingRequest::complete(std::optional<Json> body)
{
    if (m_latch.isOpen())
        return;
    m_body = std::move(body);
    m_latch.open();
}

QCoro::Task<std::optional<Json>> PendingRequest::wait(std::chrono::milliseconds limit)
{
    if (!m_latch.isOpen()) {
        Timer timer;
        timer.setSingleShot(true);
        Latch done;
        QObject::connect(&timer, &Timer::timeout, &done, &Latch::open);
        QObject::connect(&m_latch, &Latch::opened, &done, &Latch::open);
        timer.start(limit);
        co_await done.wait();
    }
    if (!m_latch.isOpen())
        co_return std::nullopt;
    // A copy: QCoro moves from what co_return names, and other twins still
    // read this body.
    std::optional<Json> body = m_body;
    co_return body;
}
