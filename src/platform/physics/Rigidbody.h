#pragma once
// Makes the first collider of its object (the first with a body) a dynamic or
// kinematic body. Kinematic bodies follow their transform; dynamic ones are
// moved by the physics step and write their pose back. Disabling or
// destroying the Rigidbody leaves the collider as a static (or trigger)
// collider, keeping its body. The fields are read when the body is made;
// change them at run time through the setters.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace dr {

class Collider;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody final : public Component {
  public:
    float mass = 1;
    bool isKinematic = false;
    bool useGravity = true;
    float drag = 0;
    float angularDrag = 0.05f;

    Vec3 GetVelocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(const Vec3& v);
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void SetKinematic(bool kinematic);
    bool IsKinematic() const { return isKinematic; }
    void SetUseGravity(bool on);
    void SetMass(float m);
    float GetMass() const { return mass; }
    bool IsSleeping() const;
    void Sleep();
    /// Asleep at once where it lies if it lies on something (see
    /// PhysicsWorld::SleepIfResting); a body in the air stays awake.
    bool SleepIfResting();
    /// See PhysicsWorld::RestsOnSomething and PhysicsWorld::Hold.
    bool RestsOnSomething() const;
    void Hold();
    void WakeUp();
    /// Moves the body (and its transform) to a world position.
    void MovePosition(const Vec3& p);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// The collider whose body carries this rigid body (the first collider
    /// with a body on the object), or null.
    Collider* BodyCollider() const;
};

} // namespace dr
