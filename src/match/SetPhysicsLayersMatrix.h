#pragma once
// Switches off collisions between physics layer 2 and itself when the scene loads.
#include "platform/scene/Component.h"

namespace dr {

class SetPhysicsLayersMatrix : public Component {
  public:
    void Awake() override;
};

} // namespace dr
