/*
 * Defines the four gate operations and lists their names in the order of their values, so entry 2
 * is MUL for value 2.
 */
#pragma once
// The operation of a math gate.
#include "platform/core/EnumNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dr {

enum class ItemOperatoin : int32_t { ADD = 0, SUB = 1, MUL = 2, DIV = 3 };

template <> struct EnumNames<ItemOperatoin> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"ADD", "SUB", "MUL", "DIV"};
        return names;
    }
};

} // namespace dr
