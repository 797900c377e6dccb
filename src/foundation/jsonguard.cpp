#include "jsonguard.h"

#include <algorithm>

namespace JsonGuard {

int nestingDepth(QByteArrayView text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return limit + 1;
            deepest = std::max(deepest, depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace JsonGuard

namespace JsonGuard {

std::optional<nlohmann::ordered_json> parse(QByteArrayView text, int maxDepth, bool *deep)
{
    const bool refused = tooDeep(text, maxDepth);
    if (deep)
        *deep = refused;
    if (refused)
        return std::nullopt;
    const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
    nlohmann::ordered_json value =
        nlohmann::ordered_json::parse(begin, begin + text.size(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace JsonGuard
