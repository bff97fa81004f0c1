/*
 * Defines the three colour choices and lists their names in the order of their values, so entry 1
 * is COLOR2 for value 1.
 */
#pragma once
// The colour choice of a colour switcher.
#include "platform/core/EnumNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dr {

enum class ObjectColor : int32_t { COLOR1 = 0, COLOR2 = 1, COLOR3 = 2 };

template <> struct EnumNames<ObjectColor> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"COLOR1", "COLOR2", "COLOR3"};
        return names;
    }
};

} // namespace dr
