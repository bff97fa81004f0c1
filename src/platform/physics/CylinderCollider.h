/*
 * Hands the shared radius, height and axis over as a cylinder.
 */
#pragma once
#include "platform/physics/AxialCollider.h"

namespace dr {

class CylinderCollider final : public AxialCollider {
  public:
    ShapeDesc Shape() const override { return AxialShape(ShapeType::Cylinder); }
};

} // namespace dr
