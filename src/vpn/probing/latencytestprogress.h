#pragma once

#include <optional>

// How far a server latency test has come.
struct LatencyTestProgress
{
    int total = 0;             // servers in the test
    int done = 0;              // results received, failures included
    std::optional<int> best;   // the smallest latency so far (milliseconds)
    bool operator==(const LatencyTestProgress &) const = default;
};
