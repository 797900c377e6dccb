/*
 * Suspends the calling coroutine on a local single-shot Timer until its timeout arrives.
 */
#include "async.h"

namespace Async {

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    Timer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(&timer, &Timer::timeout);
}

} // namespace Async

#include "moc_async.cpp"
