#pragma once
// A half line: origin and unit direction.
#include "platform/core/Math.h"

namespace dr {

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace dr
