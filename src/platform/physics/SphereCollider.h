/*
 * Describes a sphere to the physics code as a ShapeDesc built afresh from the collider's current
 * fields.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace dr {

class SphereCollider final : public Collider {
  public:
    float radius = 0.5f;
    ShapeDesc Shape() const override {
        ShapeDesc s;
        s.type = ShapeType::Sphere;
        s.center = center;
        s.radius = radius;
        return s;
    }
};

} // namespace dr
