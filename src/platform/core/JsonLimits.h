#pragma once
// Limits every JSON reader of the engine applies before parsing a text, so a
// hostile file cannot exhaust the stack of the parser or of the recursive
// copies and builders that walk the parsed tree.
#include <string>
#include <string_view>

namespace dr {

/// Deepest nesting of arrays and objects a template, scene, level, replay or
/// stored table may have. Real files stay below 20.
inline constexpr int kMaxJsonNesting = 256;

/// Deepest nesting of '[' and '{' in a JSON text, outside strings. Stops
/// counting once `limit` is passed and returns a value above it.
int JsonNestingDepth(std::string_view text, int limit = kMaxJsonNesting);

/// Empty when the text nests no deeper than kMaxJsonNesting; otherwise the
/// reason, for the one-line error of the caller.
std::string CheckJsonNesting(std::string_view text);

} // namespace dr
