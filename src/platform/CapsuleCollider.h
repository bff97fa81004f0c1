#pragma once
#include "platform/Collider.h"

namespace dr {

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1; ///< 0 x, 1 y, 2 z
    ShapeDesc Shape() const override {
        ShapeDesc s;
        s.type = ShapeType::Capsule;
        s.center = center;
        s.radius = radius;
        s.height = height;
        s.direction = direction;
        return s;
    }
};

} // namespace dr
