#pragma once
// Binds the collider and rigid-body components to the physics world and runs
// the fixed step: push kinematic and static poses, step, write dynamic poses
// back, deliver trigger entries to both objects' components.
#include "platform/PhysicsWorld.h"

#include <memory>
#include <vector>

namespace dr {

class Collider;
class Scene;

class PhysicsSystem {
public:
    static PhysicsSystem& Get();

    PhysicsWorld& World() { return *m_world; }
    /// One fixed step (the frame loop's fixed-step hook).
    void FixedStep(float dt);
    /// Installs FixedStep as the scene's fixed-step hook.
    void InstallInto(Scene& scene);
    /// Drops every body and starts a fresh world (keeps gravity and layer matrix).
    void ResetWorld();

    void Add(Collider* c);
    void Remove(Collider* c);
    static uint64_t UserOf(const Collider* c);
    static Collider* ColliderOf(uint64_t user);

private:
    PhysicsSystem();
    void PushPoses();
    void PullPoses();
    void DeliverTriggers();
    std::unique_ptr<PhysicsWorld> m_world;
    std::vector<Collider*> m_colliders;
    bool m_dirtyList = false;
};

} // namespace dr
