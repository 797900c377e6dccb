#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

// Guards for JSON text from outside (answers, frames, files) before it is
// parsed: a hostile document must be refused before anything is built.
namespace JsonGuard {

// The depth of brackets outside strings in a JSON text, stopping as soon as it
// passes `limit` (returns limit + 1 then).
int nestingDepth(QByteArrayView text, int limit);

inline bool tooDeep(QByteArrayView text, int limit)
{
    return nestingDepth(text, limit) > limit;
}

// The document, or absent for text that is not JSON or is nested deeper than
// `maxDepth` (refused before it is built; `tooDeep` tells which).
std::optional<nlohmann::ordered_json> parse(QByteArrayView text, int maxDepth, bool *tooDeep = nullptr);

} // namespace JsonGuard
