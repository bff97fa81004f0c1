/*
 * Defines the three alignments and lists their names for EnumNames in enumerator order, so Left is
 * 0 and Right is 2.
 */
#pragma once
// Horizontal alignment of text labels.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class TextAlignment { Left, Center, Right };

template <> struct EnumNames<TextAlignment> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"Left", "Center", "Right"};
        return names;
    }
};

} // namespace dr
