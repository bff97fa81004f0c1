#pragma once
// Base of the collider components. Each enabled collider on an active object
// is one body in the physics world: a static collider, or, with a Rigidbody on
// the same object, a dynamic or kinematic one. Colliders follow their
// transform; dynamic ones write their pose back after each physics step.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/PhysicsWorld.h"

namespace dr {

class Rigidbody;

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{0, 0, 0};
    float friction = 0.6f;
    float bounciness = 0;

    void SetTrigger(bool trigger);
    bool IsTrigger() const { return isTrigger; }
    /// The Rigidbody on this collider's object, or null.
    Rigidbody* GetAttachedRigidbody() const;
    BodyId GetBody() const { return m_body; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// The shape in the object's local space.
    virtual ShapeDesc Shape() const = 0;
    /// Rebuilds the body from the current fields (after changing size or centre).
    void Refresh();

private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    BodyId m_body;
    uint64_t m_pushedVersion = 0; // transform version last pushed to or read from the world
    int m_pushedLayer = -1;
    Vec3 m_pushedScale{1, 1, 1};
};

} // namespace dr
