#pragma once
// How a level is started: a tap on a start control, or a slide.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class StartButton : int { SIMPLE = 0, SLIDE = 1 };

template <> struct EnumNames<StartButton> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"SIMPLE", "SLIDE"};
        return names;
    }
};

} // namespace dr
