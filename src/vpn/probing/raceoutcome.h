#pragma once

#include <QString>

#include <optional>

// How a race of work against a time limit and an abort ended.
template<typename T>
struct RaceOutcome
{
    // Absent when the work gave a value; else "error", "timeout" or "aborted".
    std::optional<QString> reason;
    std::optional<T> value;
};
