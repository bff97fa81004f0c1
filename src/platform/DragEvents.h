#pragma once
// Delivers this frame's touch drags (Input::Drags) to the drag methods bound in
// the scene, one call per drag and binding, in the order of the bindings.
//
// Drag units: the pointer reports pixels; bound methods receive the drag in
// hundredths of the screen width on both axes (a swipe across the whole width
// is 100, one pixel on a 540-pixel screen about 0.19), so thresholds and
// sensitivities mean the same on every screen size. A finger resting still
// produces no drag at all.
#include "platform/DragBinding.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class DragEvents : public Component {
  public:
    /// Drag units per screen width.
    static constexpr float kUnitsPerWidth = 100.0f;

    std::vector<DragBinding> bindings;

    void Update() override;
    /// Sends one drag (already in drag units) to every binding.
    void Deliver(Vec2 drag);
    /// Pixels to drag units at the current screen width.
    static Vec2 ToUnits(Vec2 pixels);
};

} // namespace dr
