#pragma once
// Sets the start colour of a particle system by a colour choice.
#include "course/ObjectColor.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class ParticleSystem;

class ColorSwitcherProperties : public Component {
  public:
    ObjectColor myColor = ObjectColor::COLOR1;
    Ref<ParticleSystem> myParticle;

    /// COLOR1, COLOR2 and COLOR3 make the start colour opaque white; other values leave it.
    void Start() override;
};

} // namespace dr
