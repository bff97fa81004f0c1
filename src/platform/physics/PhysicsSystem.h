#pragma once
// Binds the collider and rigid-body components to the physics world and runs
// the fixed step: push moved transforms, step, write dynamic poses back,
// deliver trigger entries to both objects' components.
//
// Bodies. Every enabled collider on an active object owns one body, created
// in Collider::OnEnable and removed in OnDisable / OnDestroy. The first
// collider with a body on an object that carries an enabled Rigidbody is the
// rigid one (dynamic or kinematic, after the Rigidbody's fields); the others
// are static colliders following their transform. Adding, enabling, disabling
// or destroying the Rigidbody, or removing the rigid collider, re-decides this
// at once, keeping the bodies (their trigger overlaps and velocities).
//
// Per step. Before the world steps, each body whose transform version or
// object layer changed since the last push is moved (static and kinematic
// bodies follow their transform; a dynamic one is teleported). That scan reads
// two numbers per collider from one packed array and touches nothing else for
// bodies that did not move. After the step only the dynamic bodies the world
// actually moved write their pose back; sleeping ones cost nothing.
#include "platform/physics/PhysicsWorld.h"

#include <memory>
#include <vector>

namespace dr {

class Collider;
class GameObject;
class Rigidbody;
class Scene;
class Transform;

class PhysicsSystem {
  public:
    static PhysicsSystem& Get();

    PhysicsWorld& World() { return *m_world; }
    /// One fixed step (the frame loop's fixed-step hook).
    void FixedStep(float dt);
    /// Wall-clock milliseconds the fixed steps spent on physics since the last
    /// call: moved transforms pushed to the world, the world's step, the poses
    /// pulled back; not the trigger entries' callbacks, which are game code.
    double TakeStepMilliseconds();
    /// Installs FixedStep as the scene's fixed-step hook (after any hook already there).
    void InstallInto(Scene& scene);
    /// Drops every body and starts afresh (keeps gravity and layer matrix).
    /// Components keep running; their colliders have no body until re-enabled.
    void ResetWorld();

    /// Called by Collider::OnEnable / OnDisable / OnDestroy.
    void Add(Collider* c);
    void Remove(Collider* c);
    /// Re-decides which collider of the object carries its Rigidbody and
    /// applies the Rigidbody's fields to it. `leaving` is a Rigidbody being
    /// disabled or destroyed (it still reads enabled while it goes).
    void Rebind(GameObject* object, const Rigidbody* leaving = nullptr);
    /// Code placed `object` (and its children) where it now is: its bodies jump
    /// there at once (PhysicsWorld::Teleport), so the placement is not swept
    /// as a motion against triggers at the next step.
    void Teleport(GameObject* object);
    /// Colliders with a body.
    size_t ColliderCount() const { return m_entries.size(); }

    static uint64_t UserOf(const Collider* c);
    static Collider* ColliderOf(uint64_t user);

  private:
    PhysicsSystem();
    struct Entry {
        Collider* collider;
        Transform* transform;
        GameObject* object;
        uint64_t version; // transform version last pushed to or read from the world
        int layer;
        Vec3 scale;
    };
    static const Rigidbody* ActiveRigidbody(const GameObject* object, const Rigidbody* leaving);
    void ApplyRigidbody(Collider* c, const Rigidbody* rb);
    void PushPoses();
    void PullPoses();
    void DeliverTriggers();

    std::unique_ptr<PhysicsWorld> m_world;
    std::vector<Entry> m_entries; // Collider::m_entry indexes it
    double m_stepMs = 0;
};

} // namespace dr
