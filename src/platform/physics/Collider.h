#pragma once
// Base of the collider components. Each enabled collider on an active object
// is one body in the physics world, created when the collider is enabled and
// removed when it is disabled or destroyed: a static collider, or, when it is
// the first collider with a body on an object with an enabled Rigidbody, a
// dynamic or kinematic one. Static and kinematic colliders follow their
// transform (pushed before each physics step); dynamic ones write their pose
// back to it after each step. The fields are read when the body is made; after
// changing size, centre, friction or bounciness call Refresh().
#include "platform/core/Math.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Component.h"

namespace dr {

class Rigidbody;

class Collider : public Component {
  public:
    bool isTrigger = false;
    Vec3 center{0, 0, 0};
    float friction = 0.6f;
    float bounciness = 0;

    Collider* AsCollider() final { return this; }
    void SetTrigger(bool trigger);
    bool IsTrigger() const { return isTrigger; }
    /// The enabled Rigidbody on this collider's object or its nearest parent
    /// that has one, or null.
    Rigidbody* GetAttachedRigidbody() const;
    BodyId GetBody() const { return m_body; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// The shape in the object's local space.
    virtual ShapeDesc Shape() const = 0;
    /// Applies the current shape, trigger flag and material to the body,
    /// keeping it (its velocity and trigger overlaps).
    void Refresh();

  private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    BodyId m_body;
    size_t m_entry = 0; // index in the physics system's list while m_body is set
};

} // namespace dr
