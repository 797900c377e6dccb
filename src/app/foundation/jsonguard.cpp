/*
 * Scans JSON text once for its deepest bracket nesting, without checking that the brackets match.
 */
#include "jsonguard.h"

#include <algorithm>

namespace JsonGuard {

int nestingDepth(QByteArrayView text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        // Brackets inside strings don't count, and an escaped quote doesn't end the string.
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
            // With limit 2, "[[[" returns 3 here and the rest stays unread.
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
