/*
 * Keeps one physics body per registered collider and carries poses and trigger events between the
 * scene and the physics world. Add and Remove maintain m_entries, where each entry remembers the
 * transform version, scale and layer last sent to the world. Each FixedStep pushes changed
 * transforms, steps the world, pulls moved bodies back and then delivers trigger events. While a
 * collider has a body, its m_entry must be its index in m_entries; PullPoses relies on this.
 */
#include "platform/physics/PhysicsSystem.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <chrono>
#include <typeinfo>

namespace dr {

PhysicsSystem& PhysicsSystem::Get() {
    static PhysicsSystem system;
    return system;
}

PhysicsSystem::PhysicsSystem() : m_world(std::make_unique<PhysicsWorld>()) {}

void PhysicsSystem::ResetWorld() {
    // The ids are cleared while the list still names the colliders; a later Remove on one of them
    // then returns at once instead of using an id from before the reset.
    for (Entry& e : m_entries) e.collider->m_body = {};
    m_entries.clear();
    m_world->Reset();
    m_stepMs = 0;
}

// Wraps the hook already there, which runs first on each step. Install once per scene: a second
// call would wrap the first and step the world twice.
void PhysicsSystem::InstallInto(Scene& scene) {
    auto previous = scene.GetHooks().fixedStep;
    scene.GetHooks().fixedStep = [this, previous](float dt) {
        if (previous) previous(dt);
        FixedStep(dt);
    };
}

// Packs the handle into one number, index in the high half: index 3 with generation 2 gives
// 0x0000000300000002. The generation lets ColliderOf tell a destroyed collider from a newer object
// in the same slot.
uint64_t PhysicsSystem::UserOf(const Collider* c) {
    Handle h = c->GetHandle();
    return (static_cast<uint64_t>(h.index) << 32) | h.generation;
}

// The cast relies on the number having come from UserOf, since the slot table itself knows only
// Object.
Collider* PhysicsSystem::ColliderOf(uint64_t user) {
    Handle h{static_cast<uint32_t>(user >> 32), static_cast<uint32_t>(user & 0xffffffffu)};
    return static_cast<Collider*>(SlotTable::Resolve(h));
}

// Looks at this object only, not its parents. `leaving` is skipped even while it still reads as
// enabled, so a caller can ask what remains without it.
const Rigidbody* PhysicsSystem::ActiveRigidbody(const GameObject* object, const Rigidbody* leaving) {
    if (!object) return nullptr;
    for (auto& comp : object->Components()) {
        // Rigidbody is final: its exact type is all there is to compare.
        const Component* c = comp.get();
        const auto* rb = typeid(*c) == typeid(Rigidbody) ? static_cast<const Rigidbody*>(c) : nullptr;
        if (rb && rb != leaving && rb->IsActiveAndEnabled()) return rb;
    }
    return nullptr;
}

void PhysicsSystem::Add(Collider* c) {
    if (c->m_body) return;
    GameObject* object = c->GetGameObject();
    Transform* t = c->GetTransform();
    BodyDesc d;
    d.shape = c->Shape();
    d.position = t->GetPosition();
    d.rotation = t->GetRotation();
    d.scale = t->GetLossyScale();
    d.layer = object->GetLayer();
    d.isTrigger = c->isTrigger;
    d.friction = c->friction;
    d.bounciness = c->bounciness;
    d.userData = UserOf(c);
    // The rigid collider is the first one with a body; this one is that if no
    // collider before it has a body.
    const Rigidbody* rb = ActiveRigidbody(object, nullptr);
    std::vector<Collider*> demoted;
    if (rb) {
        // The walk ends at whichever comes first, c or another collider with a body. With
        // colliders A, B, C where only B has a body, adding C meets B and makes a body without the
        // Rigidbody, while adding A reaches A first and takes the role from B.
        bool first = false;
        for (auto& comp : object->Components()) {
            if (comp.get() == c) {
                first = true;
                break;
            }
            if (Collider* other = comp->AsCollider(); other && other->m_body) break;
        }
        if (first) {
            d.hasRigidbody = true;
            d.mass = rb->mass;
            d.isKinematic = rb->isKinematic;
            d.useGravity = rb->useGravity;
            d.linearDamping = rb->drag;
            d.angularDamping = rb->angularDrag;
            // A collider after this one may have carried the body so far.
            for (auto& comp : object->Components())
                if (Collider* other = comp->AsCollider();
                    other && other != c && other->m_body && m_world->HasRigidbody(other->m_body))
                    demoted.push_back(other);
        }
    }
    c->m_body = m_world->CreateBody(d);
    // Without a body there is no entry, and the colliders in `demoted` keep their role because
    // they are changed only after this point.
    if (!c->m_body) return;
    c->m_entry = m_entries.size();
    // The stored version matches the pose the body was made with, so the next PushPoses sends
    // nothing unless the transform changes.
    m_entries.push_back({c, t, object, t->Version(), d.layer, d.scale});
    for (Collider* other : demoted) m_world->SetHasRigidbody(other->m_body, false);
}

void PhysicsSystem::Remove(Collider* c) {
    if (!c->m_body) return;
    // Must be asked before Destroy, while the id still names a body.
    const bool wasRigid = m_world->HasRigidbody(c->m_body);
    m_world->Destroy(c->m_body);
    c->m_body = {};
    const size_t i = c->m_entry;
    if (i < m_entries.size() && m_entries[i].collider == c) {
        // The last entry fills the gap, so removal costs the same at any list length. Removing
        // index 1 of 4 moves entry 3 to index 1 and corrects that collider's m_entry.
        if (i + 1 != m_entries.size()) {
            m_entries[i] = m_entries.back();
            m_entries[i].collider->m_entry = i;
        }
        m_entries.pop_back();
    }
    // By now c has no body, so Rebind passes over it and the next collider with one takes the
    // Rigidbody.
    if (wasRigid) Rebind(c->GetGameObject());
}

// The collider must already have a body. A null rb only takes the Rigidbody role away.
void PhysicsSystem::ApplyRigidbody(Collider* c, const Rigidbody* rb) {
    PhysicsWorld& w = *m_world;
    const BodyId b = c->m_body;
    if (!rb) {
        w.SetHasRigidbody(b, false);
        return;
    }
    // Mass and kind first: the world refuses a dynamic body without a mass.
    if (w.GetMass(b) != rb->mass) w.SetMass(b, rb->mass);
    w.SetKinematic(b, rb->isKinematic);
    w.SetUseGravity(b, rb->useGravity);
    w.SetDamping(b, rb->drag, rb->angularDrag);
    w.SetHasRigidbody(b, true);
}

// Hands the active Rigidbody to the first collider with a body, in component order, and takes the
// role from the rest. If no Rigidbody is active, each of them gets null.
void PhysicsSystem::Rebind(GameObject* object, const Rigidbody* leaving) {
    if (!object) return;
    const Rigidbody* rb = ActiveRigidbody(object, leaving);
    bool carried = false;
    for (auto& comp : object->Components()) {
        Collider* c = comp->AsCollider();
        if (!c || !c->m_body) continue;
        ApplyRigidbody(c, carried ? nullptr : rb);
        carried = true;
    }
}

void PhysicsSystem::Teleport(GameObject* object) {
    if (!object) return;
    for (Entry& e : m_entries) {
        bool inside = false;
        // Walks up from the entry's transform, so colliders on children of the object at any depth
        // move along with it.
        for (const Transform* t = e.transform; t && !inside; t = t->GetParent()) inside = t == object->GetTransform();
        if (!inside) continue;
        const Vec3 s = e.transform->GetLossyScale();
        if (s != e.scale) {
            m_world->SetScale(e.collider->m_body, s);
            e.scale = s;
        }
        m_world->Teleport(e.collider->m_body, e.transform->GetPosition(), e.transform->GetRotation());
        // Marks the pose as sent; otherwise the next PushPoses would send it again through
        // SetPose.
        e.version = e.transform->Version();
    }
}

void PhysicsSystem::PushPoses() {
    PhysicsWorld& w = *m_world;
    for (Entry& e : m_entries) {
        const uint64_t v = e.transform->Version();
        if (v != e.version) {
            e.version = v;
            const BodyId b = e.collider->m_body;
            const Vec3 s = e.transform->GetLossyScale();
            if (s != e.scale) {
                w.SetScale(b, s);
                e.scale = s;
            }
            w.SetPose(b, e.transform->GetPosition(), e.transform->GetRotation());
        }
        // Compared outside the version test, so a layer change reaches the world even when the
        // transform stayed still.
        const int layer = e.object->GetLayer();
        if (layer != e.layer) {
            e.layer = layer;
            w.SetLayer(e.collider->m_body, layer);
        }
    }
}

void PhysicsSystem::PullPoses() {
    for (const BodyPose& p : m_world->MovedBodies()) {
        Collider* c = ColliderOf(p.userData);
        // A pose is dropped when its collider was destroyed or now has another body. A match also
        // means that m_entry is valid for the lookup below.
        if (!c || c->m_body != p.body) continue;
        Entry& e = m_entries[c->m_entry];
        e.transform->SetPositionAndRotation(p.position, p.rotation);
        // Writing the pose may change the transform's version. Taking it over here keeps PushPoses
        // from treating the simulation's own result as a move made by the game.
        e.version = e.transform->Version();
    }
}

void PhysicsSystem::DeliverTriggers() {
    // The world keeps its list until the next step; handlers may destroy,
    // disable and create bodies meanwhile (the world defers the removals).
    const std::vector<TriggerEnter>& events = m_world->TriggerEnters();
    for (size_t i = 0; i < events.size(); ++i) {
        const TriggerEnter e = events[i];
        Collider* a = ColliderOf(e.triggerUser);
        Collider* b = ColliderOf(e.otherUser);
        // Skip pairs whose collider was destroyed or disabled by an earlier handler.
        if (!a || !b || a->m_body != e.triggerBody || b->m_body != e.otherBody) continue;
        // Tells the active components on self's object about other, and stops as soon as a handler
        // has destroyed either collider. Their flags can still be read then, because destroyed
        // objects stay in memory until the end of the frame.
        auto deliver = [&](Collider* self, Collider* other) {
            GameObject* o = self->GetGameObject();
            if (!o || !o->IsActiveInHierarchy()) return;
            // Index loop: a handler may add components.
            for (size_t k = 0; k < o->Components().size(); ++k) {
                Component* comp = o->Components()[k].get();
                if (!comp->IsActiveAndEnabled()) continue;
                comp->OnTriggerEnter(other);
                if (other->IsDestroyed() || self->IsDestroyed()) return;
            }
        };
        // The trigger's side hears first; the other side is told only if both colliders survived
        // that.
        deliver(a, b);
        if (a->IsDestroyed() || b->IsDestroyed()) continue;
        deliver(b, a);
    }
}

// Poses are pulled before triggers are delivered, so handlers see transforms as they are after the
// step. Delivery comes after the time is taken, which keeps handler time out of m_stepMs.
void PhysicsSystem::FixedStep(float dt) {
    const auto start = std::chrono::steady_clock::now();
    PushPoses();
    m_world->Step(dt);
    PullPoses();
    m_stepMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    DeliverTriggers();
}

// Returns the sum since the last call and starts again from zero: three steps of 2 ms give 6, and
// an immediate second call gives 0.
double PhysicsSystem::TakeStepMilliseconds() {
    const double ms = m_stepMs;
    m_stepMs = 0;
    return ms;
}

} // namespace dr
