#include "taskrunner.h"

#include "tls.h"

bool driveFakeClock(FakeClock &clock, const std::function<bool()> &done, const DriveOptions &options)
{
    const auto end = clock.monotonicNow() + options.fakeLimit;
    for (;;) {
        drainEvents();
        if (done())
            return true;
        if (options.realQuiet.count() > 0) {
            settleQuiet(options.realQuiet, done, options.realBound);
            if (done())
                return true;
        }
        // Held work that ends may set more going before the clock could
        // move (a call's next request, sent from where the answer was
        // read): that is looked at again, and waited for in turn. Only a
        // hold that outlives its bound lets the clock move on.
        bool heldPastBound = false;
        while (options.holdClock && options.holdClock()) {
            const bool released = settle([&] { return done() || !options.holdClock(); }, options.realBound);
            drainEvents();
            if (done())
                return true;
            if (!released) {
                heldPastBound = true;
                break;
            }
        }
        // The TLS trust set read on its worker thread is real work on its
        // way: no time limit may pass before it is there, nor before what
        // waited for it (a request sent, say) has been looked at again.
        if (lumvarenTrustReading()) {
            if (!settle([&] { return done() || !lumvarenTrustReading(); }, options.realBound))
                return false;
            continue;
        }
        // A wait above may end in the pass that brought an answer in: its
        // request stops counting at once, while the code that reads it
        // resumes from a queued call (and may send the next request). The
        // clock moves only once that has run and nothing holds it.
        drainEvents();
        if (done())
            return true;
        if (!heldPastBound && options.holdClock && options.holdClock())
            continue;
        const std::optional<std::chrono::milliseconds> next = clock.nextDue();
        if (!next)
            return settle(done, options.realBound);
        if (*next > end) {
            clock.advance(end - clock.monotonicNow());
            return done();
        }
        clock.advance(std::max(*next - clock.monotonicNow(), std::chrono::milliseconds(0)));
    }
}

void runOnRealClock(QCoro::Task<> task, std::chrono::milliseconds bound)
{
    TaskWatch<> watch(std::move(task));
    if (!settle([&] { return watch.done(); }, bound))
        qFatal("the task did not end");
    if (watch.failed())
        qFatal("the task threw: %s", qPrintable(watch.error()));
}
