/*
 * Hands the shared radius, height and axis over as a capsule.
 */
#pragma once
#include "platform/physics/AxialCollider.h"

namespace dr {

class CapsuleCollider final : public AxialCollider {
  public:
    ShapeDesc Shape() const override { return AxialShape(ShapeType::Capsule); }
};

} // namespace dr
