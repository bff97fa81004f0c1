#pragma once
// The scene's directional light: it shines along its object's forward axis
// (local +z). Colour and intensity light the surfaces, ambient is added to every
// lit surface, and with shadows on the casters throw shadows. The drawing side
// uses the first enabled light on an active object; without one it falls back
// to a light from above and behind the camera. Data only.
//
// shadowRadius (world units) bounds the shadowed region: 0 fits it to every
// shadow caster of the frame, a positive radius centres it on the point
// shadowDistance in front of the camera, so a long course keeps sharp shadows
// where the camera looks.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace dr {

class Light : public Component {
  public:
    ~Light() override;

    Color color{1.0f, 0.97f, 0.92f, 1.0f};
    float intensity = 1;
    Color ambient{0.42f, 0.45f, 0.52f, 1.0f};
    bool shadows = true;
    float shadowRadius = 0;
    float shadowDistance = 15;

    /// The direction the light travels, in world space.
    Vec3 Direction() const;
};

} // namespace dr
