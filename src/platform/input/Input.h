#pragma once
// The game's view of pointer input: the primary pointer (first touch or left
// mouse button), its position in pixels from the bottom-left corner, the raw
// horizontal axis "Mouse X", and this frame's drag events. The frame loop
// samples it once per frame (step 2); window events and replay scripts feed the
// same PointerInput, so game code cannot tell them apart.
#include "platform/core/Math.h"
#include "platform/input/PointerInput.h"

#include <string>
#include <vector>

namespace dr {

class Input {
  public:
    static PointerInput& Pointer();
    /// Button 0 is the primary pointer; other buttons read false.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vec3 MousePosition();
    /// "Mouse X" (and "Mouse Y", which reads 0); any other name reads 0.
    static float GetAxisRaw(const std::string& axis);
    static float GetAxis(const std::string& axis) { return GetAxisRaw(axis); }
    static const std::vector<Vec2>& Drags();
};

} // namespace dr
