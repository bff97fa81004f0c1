/*
 * Computes on request the pose a virtual camera asks for, from its targets or from its own
 * transform; it moves nothing itself.
 */
#include "platform/render/VirtualCamera.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(VirtualCamera) {
    t.Field("Follow", &VirtualCamera::Follow);
    t.Field("LookAt", &VirtualCamera::LookAt);
    t.Field("fieldOfView", &VirtualCamera::fieldOfView);
    t.Field("followOffset", &VirtualCamera::followOffset);
    t.Field("priority", &VirtualCamera::priority);
}

// Out of line so that code using the type links this file and its registration.
VirtualCamera::~VirtualCamera() = default;

Vec3 VirtualCamera::DesiredPosition() const {
    if (Transform* f = Follow.Get()) return f->GetPosition() + followOffset;
    return GetTransform()->GetPosition();
}

Quat VirtualCamera::DesiredRotationFrom(const Vec3& position) const {
    if (Transform* l = LookAt.Get()) {
        Vec3 dir = l->GetPosition() - position;
        // A target at almost the same spot gives no usable direction, so within 0.00001 units the
        // own rotation is used.
        if (math::SqrMagnitude(dir) > 1e-10f) return math::LookRotation(dir, math::kUp);
    }
    return GetTransform()->GetRotation();
}

// Aims from the desired position, not the current one.
Quat VirtualCamera::DesiredRotation() const { return DesiredRotationFrom(DesiredPosition()); }

} // namespace dr
