/*
 * Measures bracket depth in one pass with a counter instead of recursion, so deep text costs no
 * stack. CheckJsonNesting turns too great a depth into a message. Bracket kinds are not matched:
 * this is no syntax check.
 */
#include "platform/core/JsonLimits.h"

namespace dr {

int JsonNestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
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
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return deepest;
            }
        } else if (c == ']' || c == '}') {
            // Stray closers must not push the count below zero, where they would hide later
            // nesting.
            if (depth > 0) --depth;
        }
    }
    return deepest;
}

std::string CheckJsonNesting(std::string_view text) {
    if (JsonNestingDepth(text) <= kMaxJsonNesting) return {};
    return "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
}

} // namespace dr
