#pragma once

#include <chrono>
#include <functional>

// Waiting in tests without sleeping through a fixed time.

// Runs queued calls, resumed coroutines and deferred deletions until the event
// loop reports nothing left to do (two idle passes in a row). Bounded: a loop
// that never goes idle stops after kDrainPasses passes.
void drainEvents();
// The same under its older name (kept with the fake clock).
void settle();

inline constexpr int kDrainPasses = 10000;
inline constexpr std::chrono::milliseconds kSettleBound{10000};

// Runs the event loop until `condition` holds, waking for every event (socket
// I/O of a peer, a queued call) rather than polling on a fixed beat. Gives up
// after `bound` of real time; true when the condition held. For I/O only:
// protocol time runs on the fake clock.
bool settle(const std::function<bool()> &condition, std::chrono::milliseconds bound = kSettleBound);

// Runs the event loop until no event has arrived for `quiet` of real time, or
// `condition` holds, or `bound` passed. For handing the floor to real sockets
// before the fake clock moves on.
void settleQuiet(std::chrono::milliseconds quiet, const std::function<bool()> &condition = {},
                 std::chrono::milliseconds bound = kSettleBound);
