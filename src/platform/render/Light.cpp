#include "platform/render/Light.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(Light) {
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
    t.Field("ambient", &Light::ambient);
    t.Field("shadows", &Light::shadows);
    t.Field("shadowRadius", &Light::shadowRadius);
    t.Field("shadowDistance", &Light::shadowDistance);
}

// Out of line so that code using the type links this file and its registration.
Light::~Light() = default;

Vec3 Light::Direction() const {
    const Transform* t = GetTransform();
    return t ? t->Forward() : math::kForward;
}

} // namespace dr
