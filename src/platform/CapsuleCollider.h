/*
 * Gives the shared axial collider a capsule as its physics shape.
 */
#pragma once
#include "platform/AxialCollider.h"

namespace dr {

class CapsuleCollider final : public AxialCollider {
  public:
    ShapeDesc Shape() const override { return AxialShape(ShapeType::Capsule); }
};

} // namespace dr
