#pragma once
// Zoom record of the camera director; carried as configuration.
#include "platform/core/Math.h"

#include <string>

namespace dr {

struct CameraZoomClass {
    std::string About;
    float PlayerCount = 0;
    Vec3 camOffsetValue{0, 0, 0};
    float ScreenY = 0.55f;
};

} // namespace dr
