#pragma once
// The runner's state: walking along its path or standing to fire.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class playerState : int { Move = 0, Fire = 1 };

template <> struct EnumNames<playerState> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"Move", "Fire"};
        return names;
    }
};

} // namespace dr
