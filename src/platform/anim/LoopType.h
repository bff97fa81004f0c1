#pragma once
// How a looping tween repeats: Restart jumps back to the start value, Yoyo runs
// forwards then backwards, Incremental adds the change again on every loop.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class LoopType { Restart, Yoyo, Incremental };

template <> struct EnumNames<LoopType> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"Restart", "Yoyo", "Incremental"};
        return names;
    }
};

} // namespace dr
