#pragma once
// One coin of the machine's table as it is stored: local position under the
// coin parent, world rotation as Euler degrees, local scale and the coin kind.
#include "platform/core/Math.h"

namespace dr {

struct Gtransform {
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    Vec3 scale{1, 1, 1};
    int coinType = 0;
};

} // namespace dr
