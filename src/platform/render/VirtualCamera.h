#pragma once
// A virtual camera: where the real camera should be when this one is live.
// Position: the follow target's position + followOffset (world axes), or this
// object's own position without a follow target. Rotation: looking at the
// look-at target, or this object's own rotation without one.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class Transform;

class VirtualCamera : public Component {
  public:
    ~VirtualCamera() override;

    Ref<Transform> Follow;
    Ref<Transform> LookAt;
    float fieldOfView = 60;
    Vec3 followOffset{0, 0, 0};
    int priority = 10;

    Vec3 DesiredPosition() const;
    Quat DesiredRotation() const;
    /// The rotation looking from `position` at the look-at target (own rotation without one).
    Quat DesiredRotationFrom(const Vec3& position) const;
};

} // namespace dr
