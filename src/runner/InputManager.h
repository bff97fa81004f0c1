#pragma once
// Turns a drag on the start screen into the start of play when the start
// mode is SLIDE.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class InputManager : public Component {
  public:
    static inline Ref<InputManager> Instance;

    void Awake() override;
    /// A drag in drag units (hundredths of the screen width).
    void DragInput(Vec2 magnitude);
};

} // namespace dr
