/*
 * Keeps the physics world and the scene's transforms in agreement. Colliders join through Add and
 * leave through Remove; each fixed step pushes changed transforms into the world, steps it, pulls
 * the poses of moving bodies back and then reports trigger entries. The version stored on each
 * collider links push and pull: a pose read from the world counts as already pushed and is not
 * sent back.
 */
#include "platform/PhysicsSystem.h"

#include "platform/Collider.h"
#include "platform/GameObject.h"
#include "platform/Rigidbody.h"
#include "platform/Scene.h"
#include "platform/Transform.h"

#include <algorithm>

namespace dr {

PhysicsSystem& PhysicsSystem::Get() {
    static PhysicsSystem system;
    return system;
}

PhysicsSystem::PhysicsSystem() : m_world(std::make_unique<PhysicsWorld>()) {}

void PhysicsSystem::ResetWorld() {
    // Body ids are blanked before the world is emptied, so no listed collider keeps an id from
    // before the reset. A collider that stays enabled has no body until Add is called for it
    // again.
    for (Collider* c : m_colliders)
        if (c) c->m_body = {};
    m_colliders.clear();
    m_world->Reset();
}

void PhysicsSystem::InstallInto(Scene& scene) {
    // A hook that is already installed is kept and runs first, so transforms it moves are picked
    // up by PushPoses in the same step.
    auto previous = scene.GetHooks().fixedStep;
    scene.GetHooks().fixedStep = [this, previous](float dt) {
        if (previous) previous(dt);
        FixedStep(dt);
    };
}

// Packs the slot index into the upper 32 bits and the generation into the lower 32: index 5 with
// generation 2 gives 5 * 4294967296 + 2 = 21474836482.
uint64_t PhysicsSystem::UserOf(const Collider* c) {
    Handle h = c->GetHandle();
    return (static_cast<uint64_t>(h.index) << 32) | h.generation;
}

Collider* PhysicsSystem::ColliderOf(uint64_t user) {
    Handle h{static_cast<uint32_t>(user >> 32), static_cast<uint32_t>(user & 0xffffffffu)};
    // The cast is unchecked, so the number must come from UserOf. Callers have to test the result
    // for null.
    return static_cast<Collider*>(SlotTable::Resolve(h));
}

void PhysicsSystem::Add(Collider* c) {
    if (c->m_body) return;
    Transform* t = c->GetTransform();
    BodyDesc d;
    d.shape = c->Shape();
    d.position = t->GetPosition();
    d.rotation = t->GetRotation();
    d.scale = t->GetLossyScale();
    d.layer = c->GetGameObject()->GetLayer();
    d.isTrigger = c->isTrigger;
    d.friction = c->friction;
    d.bounciness = c->bounciness;
    d.userData = UserOf(c);
    Rigidbody* rb = c->GetAttachedRigidbody();
    // The Rigidbody may sit on a parent object, but only the collider it names as its BodyCollider
    // takes on its mass and motion settings. Other colliders below it become bodies without rigid
    // body data.
    if (rb && rb->IsActiveAndEnabled() && rb->BodyCollider() == c) {
        d.hasRigidbody = true;
        d.mass = rb->mass;
        d.isKinematic = rb->isKinematic;
        d.useGravity = rb->useGravity;
        d.linearDamping = rb->drag;
        d.angularDamping = rb->angularDrag;
    }
    c->m_body = m_world->CreateBody(d);
    // A collider whose body could not be created stays off the list, and a later Add may try
    // again.
    if (!c->m_body) return;
    // Records the state the body was built from, so the next PushPoses sends only later changes.
    c->m_pushedVersion = t->Version();
    c->m_pushedLayer = d.layer;
    c->m_pushedScale = d.scale;
    m_colliders.push_back(c);
}

void PhysicsSystem::Remove(Collider* c) {
    if (!c->m_body) return;
    m_world->Destroy(c->m_body);
    c->m_body = {};
    auto it = std::find(m_colliders.begin(), m_colliders.end(), c);
    // The entry is blanked and not erased, so a removal does not shift the list under a loop that
    // is walking it. PushPoses drops the blanks later.
    if (it != m_colliders.end()) {
        *it = nullptr;
        m_dirtyList = true;
    }
}

void PhysicsSystem::PushPoses() {
    // Has to come before the loop, which uses each entry without a null test.
    if (m_dirtyList) {
        std::erase(m_colliders, nullptr);
        m_dirtyList = false;
    }
    for (Collider* c : m_colliders) {
        Transform* t = c->GetTransform();
        uint64_t v = t->Version();
        if (v != c->m_pushedVersion) {
            m_world->SetPose(c->m_body, t->GetPosition(), t->GetRotation());
            Vec3 s = t->GetLossyScale();
            // Scale is compared only once the version has changed, so a scale change has to raise
            // the transform's version to be noticed.
            if (s != c->m_pushedScale) {
                m_world->SetScale(c->m_body, s);
                c->m_pushedScale = s;
            }
            c->m_pushedVersion = v;
        }
        // The layer belongs to the object and not to its transform, so it is compared outside the
        // version test.
        int layer = c->GetGameObject()->GetLayer();
        if (layer != c->m_pushedLayer) {
            m_world->SetLayer(c->m_body, layer);
            c->m_pushedLayer = layer;
        }
    }
}

void PhysicsSystem::PullPoses() {
    for (Collider* c : m_colliders) {
        if (!c) continue;
        BodyId b = c->m_body;
        // Bodies without a Rigidbody and kinematic ones follow their transforms, and sleeping ones
        // are at rest, so none of them has a new pose to read.
        if (!m_world->HasRigidbody(b) || m_world->IsKinematic(b) || m_world->IsSleeping(b)) continue;
        Vec3 p;
        Quat q;
        if (!m_world->GetPose(b, p, q)) continue;
        Transform* t = c->GetTransform();
        t->SetPosition(p);
        t->SetRotation(q);
        // Read after both setters, so that it covers their own changes; an older value would make
        // the next PushPoses send this pose back to the world.
        c->m_pushedVersion = t->Version();
    }
}

void PhysicsSystem::DeliverTriggers() {
    // Held in a local list, because a handler may add or remove bodies while the entries are being
    // delivered.
    std::vector<TriggerEnter> events = m_world->TriggerEnters();
    for (const TriggerEnter& e : events) {
        Collider* a = ColliderOf(e.triggerUser);
        Collider* b = ColliderOf(e.otherUser);
        if (!a || !b) continue;
        auto deliver = [](Collider* self, Collider* other) {
            GameObject* o = self->GetGameObject();
            if (!o || !o->IsActiveInHierarchy()) return;
            // Index loop: a handler may add components.
            for (size_t i = 0; i < o->Components().size(); ++i) {
                Component* comp = o->Components()[i].get();
                if (!comp->IsActiveAndEnabled()) continue;
                comp->OnTriggerEnter(other);
                // A handler may destroy either collider, and after that neither may be passed to
                // the next component.
                if (other->IsDestroyed() || self->IsDestroyed()) return;
            }
        };
        deliver(a, b);
        // Both objects hear of the entry, the trigger's first; the second delivery is dropped if
        // the first destroyed either collider.
        if (a->IsDestroyed() || b->IsDestroyed()) continue;
        deliver(b, a);
    }
}

// The order matters: handlers run last and see the poses of this step, and transforms they move
// reach the world at the next push.
void PhysicsSystem::FixedStep(float dt) {
    PushPoses();
    m_world->Step(dt);
    PullPoses();
    DeliverTriggers();
}

} // namespace dr
