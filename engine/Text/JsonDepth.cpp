/*
 * Walks the text once with a depth counter and an in-string flag, so brackets inside strings are
 * not counted, and keeps the deepest level reached.
 */
#include "engine/Text/JsonDepth.hpp"

#include <algorithm>

namespace Engine {

size_t JsonNestingDepth(std::string_view text, size_t stopAbove) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // The result is then stopAbove + 1, enough for a caller's `> maxDepth` test.
            if (deepest > stopAbove) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace Engine
