#pragma once
// Offsets of the runner's stack, configured on PlayerMain.
#include "platform/core/Math.h"

#include <string>

namespace dr {

struct StackClass {
    std::string About;
    /// Step from one stack object to the next, in the stack parent's local space.
    Vec3 YOffset{0, 0.5f, 0};
    /// Carried; nothing reads it.
    Vec3 StackGameObjectOffset{0, 0, 0};
};

} // namespace dr
