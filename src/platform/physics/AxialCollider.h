#pragma once
// Colliders with a radius and a height along one axis (capsules, cylinders).
#include "platform/physics/Collider.h"

namespace dr {

class AxialCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1; ///< 0 x, 1 y, 2 z

  protected:
    ShapeDesc AxialShape(ShapeType type) const {
        ShapeDesc s;
        s.type = type;
        s.center = center;
        s.radius = radius;
        s.height = height;
        s.direction = direction;
        return s;
    }
};

} // namespace dr
