/*
 * Describes a box by its centre and size, for the physics world to build from.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace dr {

class BoxCollider final : public Collider {
  public:
    Vec3 size{1, 1, 1};
    ShapeDesc Shape() const override {
        ShapeDesc s;
        s.type = ShapeType::Box;
        s.center = center;
        s.size = size;
        return s;
    }
};

} // namespace dr
