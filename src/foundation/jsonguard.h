#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

// The one reader of JSON text from outside (answers, frames, files). It
// refuses before anything deep is built, and its cost grows with the size of
// the text alone, however the text is shaped.
namespace JsonGuard {

// The document, or absent for text that is not exactly one JSON document
// (trailing bytes of any kind, a NUL byte included, are an error) or that is
// nested deeper than `maxDepth` (`tooDeep` tells which). Member order is
// kept; a member written twice keeps its first place and its last value.
std::optional<nlohmann::ordered_json> parse(QByteArrayView text, int maxDepth, bool *tooDeep = nullptr);

} // namespace JsonGuard
