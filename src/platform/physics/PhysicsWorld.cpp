/*
 * Puts checked, logged calls and generation-stamped body ids in front of a Bullet world. Each call
 * looks its id up through Impl::Find and does nothing, or returns a neutral value, when no slot
 * answers. A slot keeps the wanted settings in its desc next to the live btRigidBody, and setters
 * update both, with Impl deriving the Bullet state through ApplyKind, Reshape or Readd. Removals
 * are queued and take effect at a flush, which Step does first. Step then moves the world and
 * fills the trigger entries and moved poses that callers read afterwards.
 */
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Log.h"
#include "platform/physics/bullet/PhysicsWorldImpl.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace dr {

using namespace physics;

namespace {

// Callers log through this before changing any state, which is what makes the "body left as it
// was" text true.
void Reject(const char* what, const std::string& detail) {
    Log::EngineError(std::string("PhysicsWorld: ") + what + " " + detail + " rejected; body left as it was");
}

bool CheckVec(const char* what, const Vec3& v) {
    if (math::IsFinite(v)) return true;
    Reject(what, math::ToLogString(v));
    return false;
}

// Writes normalized only on success. The negated comparison also refuses a NaN length, and the
// limit of 1e-12 on the squared length means a quaternion shorter than about 1e-6 is refused. For
// example (0, 0, 0, 2) has squared length 4, is scaled by 0.5 and comes out as (0, 0, 0, 1).
bool CheckRotation(const char* what, const Quat& q, Quat& normalized) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!math::IsFinite(q) || !(len2 > 1e-12f)) {
        Reject(what, "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " + std::to_string(q.z) + ", " +
                         std::to_string(q.w) + ")");
        return false;
    }
    normalized = q * (1.0f / std::sqrt(len2));
    return true;
}

} // namespace

// ============================================================================

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings) : m_impl(std::make_unique<Impl>(settings)) {}
// Defined here, where Impl is a complete type, because the owning pointer needs the full type to
// delete it.
PhysicsWorld::~PhysicsWorld() = default;

// All validation happens before a slot is taken, so a refused description returns a default id and
// uses up nothing. The remaining steps build on each other: slot and desc first, then the Bullet
// body, its shape, its pose and its kind, and only then entry into the world.
BodyId PhysicsWorld::CreateBody(const BodyDesc& desc) {
    Impl& w = *m_impl;
    if (w.locked) {
        Log::EngineError("PhysicsWorld: CreateBody called from inside a step rejected");
        return {};
    }
    Quat rotation;
    if (!CheckVec("CreateBody position", desc.position) || !CheckVec("CreateBody scale", desc.scale) ||
        !CheckRotation("CreateBody rotation", desc.rotation, rotation) ||
        !CheckVec("CreateBody shape center", desc.shape.center) || !CheckVec("CreateBody shape size", desc.shape.size))
        return {};
    if (!std::isfinite(desc.shape.radius) || !std::isfinite(desc.shape.height)) {
        Reject("CreateBody shape", "with a non-finite radius or height");
        return {};
    }
    // Layers index 32-bit masks, so 0 to 31 is the full range; a shift by 32 would be undefined.
    if (desc.layer < 0 || desc.layer > 31) {
        Reject("CreateBody layer", std::to_string(desc.layer));
        return {};
    }
    // Mass is checked only for a body that starts dynamic. A static or kinematic one may carry any
    // mass here, which is why SetHasRigidbody and SetKinematic test it again when they would make
    // the body dynamic.
    if (desc.hasRigidbody && !desc.isKinematic && !(desc.mass > 0 && std::isfinite(desc.mass))) {
        Reject("CreateBody mass", std::to_string(desc.mass));
        return {};
    }

    uint32_t index;
    // The slot freed last is reused first; the array grows only when no slot is free.
    if (!w.freeSlots.empty()) {
        index = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(w.slots.size());
        w.slots.emplace_back();
    }
    // This reference is taken after the array may have grown, since growing can move the slots. It
    // must not be held across another CreateBody.
    Impl::Slot& s = w.slots[index];
    s.alive = true;
    s.desc = desc;
    // The stored copy gets the unit rotation, not the caller's raw one.
    s.desc.rotation = rotation;
    s.inWorld = s.listed = s.pendingOut = s.moved = false;
    s.stillTime = -1;
    w.NoteFixed(index);

    // Bullet treats mass 0 as static. The body starts that way and without a shape; AssignShape
    // and ApplyKind below fill in both from the desc.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr);
    info.m_friction = desc.friction;
    info.m_restitution = desc.bounciness;
    info.m_linearDamping = desc.linearDamping;
    info.m_angularDamping = desc.angularDamping;
    s.body = new btRigidBody(info);
    // The user index leads from a Bullet object back to its slot; Destroy sets it to -1 to cut
    // that link.
    s.body->setUserIndex(static_cast<int>(index));
    s.body->setUserIndex3(++w.serial);
    s.body->setUserIndex2(0);
    w.AssignShape(s);
    s.body->setWorldTransform(w.BodyTransform(s, desc.position, rotation));
    // With both transforms equal, the first step sees no motion. A kinematic body's velocity comes
    // from the difference between them, so a stale one would give it a false speed.
    s.body->setInterpolationWorldTransform(s.body->getWorldTransform());
    w.ApplyKind(s);
    // A body created disabled still has a slot, a btRigidBody and a place in liveCount; it just
    // stays out of the world until SetEnabled adds it.
    if (desc.enabled) w.AddToWorld(s);
    ++w.liveCount;
    return {index, s.generation};
}

// Frees the slot at once, but a body still in the world is only marked and queued, because
// Bullet's own lists still refer to it. The flush finishes it later, so the slot can be reused
// while the old Bullet body waits.
void PhysicsWorld::Destroy(BodyId id) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s) return;
    btRigidBody* b = s->body;
    b->setUserIndex(-1);
    if (s->inWorld) {
        b->setUserIndex2(b->getUserIndex2() | kFlagDoomed);
        w.doomed.push_back(b);
    } else {
        // The shape is released first, as its pointer is read from the body that the next line
        // deletes.
        w.shapes.Release(b->getCollisionShape());
        delete b;
    }
    // Sweeps refer to bodies by slot index. Without clearing them, the next body to take this slot
    // would inherit the old one's motion.
    if (s->moved) {
        for (auto& sweep : w.sweeps)
            if (sweep.slot == id.index) sweep.slot = Impl::kNoSlot;
        s->moved = false;
    }
    s->body = nullptr;
    s->alive = false;
    s->pendingOut = false;
    // The new generation makes the slot's next id differ from the one just destroyed. On
    // wrap-around 0 is skipped and counting resumes at 1.
    if (++s->generation == 0) s->generation = 1;
    w.freeSlots.push_back(id.index);
    --w.liveCount;
}

bool PhysicsWorld::IsValid(BodyId id) const { return m_impl->Find(id) != nullptr; }
size_t PhysicsWorld::BodyCount() const { return m_impl->liveCount; }

// Bullet's non-static list holds kinematic bodies too, so the dynamic flag filters them out.
// Frozen bodies are tested by flag as well as by Bullet's own activation state.
size_t PhysicsWorld::AwakeBodyCount() const {
    size_t n = 0;
    auto& list = m_impl->world->getNonStaticRigidBodies();
    for (int i = 0; i < list.size(); ++i) {
        const int f = list[i]->getUserIndex2();
        if ((f & kFlagDynamic) && !(f & kFlagFrozen) && list[i]->isActive()) ++n;
    }
    return n;
}

void PhysicsWorld::ForEachBody(
    const std::function<void(BodyId, const BodyDesc&, const Vec3& velocity, bool sleeping)>& f) const {
    for (size_t i = 0; i < m_impl->slots.size(); ++i) {
        const Impl::Slot& s = m_impl->slots[i];
        if (!s.alive || !s.body) continue;
        // The callback gets a copy whose pose is read from the live body, because SetPose moves
        // the body without updating the desc. Disabled bodies are visited too; desc.enabled tells
        // them apart.
        BodyDesc desc = s.desc;
        m_impl->ReadPose(s, desc.position, desc.rotation);
        const bool frozen = (s.body->getUserIndex2() & physics::kFlagFrozen) != 0;
        f(BodyId{static_cast<uint32_t>(i), s.generation}, desc, physics::FromBt(s.body->getLinearVelocity()),
          frozen || !s.body->isActive());
    }
}

void PhysicsWorld::FlushPending() { m_impl->Flush(); }
void PhysicsWorld::Reset() { m_impl->Clear(); }

// --- configuration -----------------------------------------------------------

void PhysicsWorld::SetEnabled(BodyId id, bool enabled) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.enabled == enabled) return;
    s->desc.enabled = enabled;
    if (!enabled) {
        // The body stays in the world until the next flush. pendingOut keeps it from being queued
        // twice when it is toggled several times before then.
        if (s->inWorld && !s->pendingOut) {
            s->pendingOut = true;
            w.pendingDisable.push_back(id.index);
        }
        w.Unfreeze(*s);
    } else if (!s->inWorld) {
        w.AddToWorld(*s);
    }
}

// False means either disabled or a dead id; IsValid tells the two apart. The other flag getters
// read the same way.
bool PhysicsWorld::IsEnabled(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.enabled;
}

void PhysicsWorld::SetTrigger(BodyId id, bool isTrigger) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.isTrigger == isTrigger) return;
    s->desc.isTrigger = isTrigger;
    // triggersInWorld counts only bodies that are in the world, and Step skips noting fast bodies
    // while it is zero, so it has to follow each change made here.
    if (s->inWorld) {
        w.triggersInWorld += isTrigger ? 1 : -1;
        w.triggerListDirty = true;
    }
    w.ApplyKind(*s);
    w.MarkDisturbed(*s);
}

bool PhysicsWorld::IsTrigger(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.isTrigger;
}

void PhysicsWorld::SetHasRigidbody(BodyId id, bool hasRigidbody) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.hasRigidbody == hasRigidbody) return;
    // A static body may have been created with mass 0. Turning it dynamic is refused until SetMass
    // gives it a positive mass.
    if (hasRigidbody && !s->desc.isKinematic && !(s->desc.mass > 0)) {
        Reject("SetHasRigidbody mass", std::to_string(s->desc.mass));
        return;
    }
    s->desc.hasRigidbody = hasRigidbody;
    w.NoteFixed(id.index);
    w.ApplyKind(*s);
    w.MarkDisturbed(*s);
    // Runs after ApplyKind, so the search sees the body in its new kind. A body without a
    // broadphase handle has no pairs to look for yet.
    if (hasRigidbody && s->inWorld && s->body->getBroadphaseHandle())
        w.broadphase->FindPairsLeftOut(s->body->getBroadphaseHandle());
}

bool PhysicsWorld::HasRigidbody(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.hasRigidbody;
}

void PhysicsWorld::SetKinematic(BodyId id, bool isKinematic) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.isKinematic == isKinematic) return;
    if (!isKinematic && s->desc.hasRigidbody && !(s->desc.mass > 0)) {
        Reject("SetKinematic mass", std::to_string(s->desc.mass));
        return;
    }
    // The velocity a kinematic body had from its last moves carries over.
    const btVector3 v = s->body->getLinearVelocity();
    const btVector3 av = s->body->getAngularVelocity();
    s->desc.isKinematic = isKinematic;
    w.NoteFixed(id.index);
    w.ApplyKind(*s);
    // The velocities were read before ApplyKind and are put back after it. A body without a
    // Rigidbody stays static when its kinematic flag is cleared, so it gets none.
    if (Impl::IsDynamic(s->desc)) {
        s->body->setLinearVelocity(v);
        s->body->setAngularVelocity(av);
    }
    w.MarkDisturbed(*s);
}

bool PhysicsWorld::IsKinematic(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.isKinematic;
}

void PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.useGravity == useGravity) return;
    s->desc.useGravity = useGravity;
    w.Unfreeze(*s);
    s->body->setGravity(w.BodyGravity(*s));
}

bool PhysicsWorld::UsesGravity(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.useGravity;
}

// The mass is stored for static and kinematic bodies as well and takes effect once they become
// dynamic. For a dynamic body the kind is applied again, with the velocities saved around it so
// that a mass change does not stop the motion.
void PhysicsWorld::SetMass(BodyId id, float mass) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s) return;
    if (!(mass > 0) || !std::isfinite(mass)) {
        Reject("SetMass mass", std::to_string(mass));
        return;
    }
    s->desc.mass = mass;
    if (Impl::IsDynamic(s->desc)) {
        const btVector3 v = s->body->getLinearVelocity();
        const btVector3 av = s->body->getAngularVelocity();
        w.ApplyKind(*s);
        s->body->setLinearVelocity(v);
        s->body->setAngularVelocity(av);
    }
}

float PhysicsWorld::GetMass(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? s->desc.mass : 0.0f;
}

void PhysicsWorld::SetLayer(BodyId id, int layer) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.layer == layer) return;
    if (layer < 0 || layer > 31) {
        Reject("SetLayer layer", std::to_string(layer));
        return;
    }
    s->desc.layer = layer;
    // The layer decides the collision filter bits, which are read when a body enters the
    // broadphase, so a body already in the world has to go out and back in.
    if (s->inWorld) w.Readd({id.index});
}

int PhysicsWorld::GetLayer(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? s->desc.layer : 0;
}

void PhysicsWorld::SetShape(BodyId id, const ShapeDesc& shape) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !CheckVec("SetShape center", shape.center) || !CheckVec("SetShape size", shape.size)) return;
    if (!std::isfinite(shape.radius) || !std::isfinite(shape.height)) {
        Reject("SetShape shape", "with a non-finite radius or height");
        return;
    }
    // There is no equality test, so setting the same shape again still rebuilds it; SetScale below
    // returns early on an unchanged scale.
    s->desc.shape = shape;
    w.Reshape(*s);
}

void PhysicsWorld::SetScale(BodyId id, const Vec3& scale) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !CheckVec("SetScale scale", scale) || s->desc.scale == scale) return;
    s->desc.scale = scale;
    w.Reshape(*s);
}

void PhysicsWorld::SetMaterial(BodyId id, float friction, float bounciness) {
    Impl::Slot* s = m_impl->Find(id);
    // Non-finite values are dropped here without a log line, unlike in the vector setters;
    // SetDamping does the same.
    if (!s || !std::isfinite(friction) || !std::isfinite(bounciness)) return;
    s->desc.friction = friction;
    s->desc.bounciness = bounciness;
    s->body->setFriction(friction);
    s->body->setRestitution(bounciness);
}

void PhysicsWorld::SetDamping(BodyId id, float linearDamping, float angularDamping) {
    Impl::Slot* s = m_impl->Find(id);
    if (!s || !std::isfinite(linearDamping) || !std::isfinite(angularDamping)) return;
    s->desc.linearDamping = linearDamping;
    s->desc.angularDamping = angularDamping;
    s->body->setDamping(linearDamping, angularDamping);
}

void PhysicsWorld::SetUserData(BodyId id, uint64_t userData) {
    if (Impl::Slot* s = m_impl->Find(id)) s->desc.userData = userData;
}

uint64_t PhysicsWorld::GetUserData(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? s->desc.userData : 0;
}

// --- motion --------------------------------------------------------------------

void PhysicsWorld::SetPose(BodyId id, const Vec3& position, const Quat& rotation) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    Quat q;
    if (!s || !CheckVec("SetPose position", position) || !CheckRotation("SetPose rotation", rotation, q)) return;
    const btTransform t = w.BodyTransform(*s, position, q);
    btRigidBody* b = s->body;
    // An unchanged pose returns before anything is woken or marked. Both rotations are read back
    // from matrices, so q and its negative, which are the same rotation, compare equal.
    if (b->getWorldTransform().getOrigin() == t.getOrigin() && b->getWorldTransform().getRotation() == t.getRotation())
        return;
    // This and MarkDisturbed run before the new transform is written, while the old pose can still
    // be read from the body.
    w.NoteMove(*s);
    // A trigger holds no contacts, so nothing rests on it (one that just
    // became a trigger was marked by SetTrigger).
    if (!s->desc.isTrigger) w.MarkDisturbed(*s);
    b->setWorldTransform(t);
    // A dynamic body is teleported: both transforms get the new pose, so the jump adds no
    // velocity, and the velocity it already had is kept.
    if (Impl::IsDynamic(s->desc)) {
        w.Unfreeze(*s);
        b->setInterpolationWorldTransform(t);
        b->activate(true);
    } else if (s->desc.hasRigidbody) {
        // Kinematic: the interpolation transform keeps the pose of the last
        // step, which gives the body its velocity for this step.
        b->activate(true);
    } else {
        b->setInterpolationWorldTransform(t);
    }
    if (s->inWorld) {
        // Kinematic bodies are active: the step refreshes their bounds. Ray
        // casts before it see them where the last step left them.
        if (!s->desc.hasRigidbody || Impl::IsDynamic(s->desc)) w.world->updateSingleAabb(b);
    }
}

// SetPose alone leaves a kinematic body's last pose in the interpolation transform. Moved from x =
// 0 to x = 100 with a 0.02 s step, it would gain a speed of 5000. Copying the current transform
// over it gives 0, and any sweep already noted for the slot now starts at the new place too. If
// SetPose refuses the pose, the body's present one is used.
void PhysicsWorld::Teleport(BodyId id, const Vec3& position, const Quat& rotation) {
    SetPose(id, position, rotation);
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s) return;
    btRigidBody* b = s->body;
    b->setInterpolationWorldTransform(b->getWorldTransform());
    // The pointer difference gives the slot index; it relies on the slots lying in one contiguous
    // array.
    const auto slot = static_cast<uint32_t>(s - w.slots.data());
    for (auto& sweep : w.sweeps)
        if (sweep.slot == slot) sweep.from = b->getWorldTransform();
}

// On a dead id this returns false and leaves both outputs untouched.
bool PhysicsWorld::GetPose(BodyId id, Vec3& position, Quat& rotation) const {
    const Impl::Slot* s = m_impl->Find(id);
    if (!s) return false;
    m_impl->ReadPose(*s, position, rotation);
    return true;
}

namespace {
/// Applies a motion change to a dynamic body: checks the value, thaws and wakes the body.
template <class World, class Slot, class Apply>
void ApplyToDynamic(World& w, Slot* s, const char* what, const Vec3& v, Apply apply) {
    // A dead id is ignored silently, but a non-finite value is logged even for a static or
    // kinematic body, since the value is checked before the kind. The body is thawed before the
    // change is applied and activated after it, so the change is not lost on a sleeping body.
    if (!s || !CheckVec(what, v) || !World::IsDynamic(s->desc)) return;
    w.Unfreeze(*s);
    apply(*s->body, ToBt(v));
    s->body->activate(true);
}
} // namespace

void PhysicsWorld::SetVelocity(BodyId id, const Vec3& velocity) {
    ApplyToDynamic(*m_impl, m_impl->Find(id), "SetVelocity velocity", velocity,
                   [](btRigidBody& b, const btVector3& v) { b.setLinearVelocity(v); });
}

Vec3 PhysicsWorld::GetVelocity(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? FromBt(s->body->getLinearVelocity()) : Vec3{0, 0, 0};
}

void PhysicsWorld::SetAngularVelocity(BodyId id, const Vec3& radiansPerSecond) {
    ApplyToDynamic(*m_impl, m_impl->Find(id), "SetAngularVelocity velocity", radiansPerSecond,
                   [](btRigidBody& b, const btVector3& v) { b.setAngularVelocity(v); });
}

Vec3 PhysicsWorld::GetAngularVelocity(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? FromBt(s->body->getAngularVelocity()) : Vec3{0, 0, 0};
}

// An impulse changes the velocity at once by impulse / mass: 6 on a mass of 2 adds 3.
void PhysicsWorld::AddImpulse(BodyId id, const Vec3& impulse) {
    ApplyToDynamic(*m_impl, m_impl->Find(id), "AddImpulse impulse", impulse,
                   [](btRigidBody& b, const btVector3& v) { b.applyCentralImpulse(v); });
}

// Bullet adds the force to a sum that the next step integrates and then clears, so a steady push
// needs a call before each step.
void PhysicsWorld::AddForce(BodyId id, const Vec3& force) {
    ApplyToDynamic(*m_impl, m_impl->Find(id), "AddForce force", force,
                   [](btRigidBody& b, const btVector3& v) { b.applyCentralForce(v); });
}

// A body without a Rigidbody always reads as sleeping, and a dead id as awake.
bool PhysicsWorld::IsSleeping(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    if (!s) return false;
    if (!s->desc.hasRigidbody) return true;
    return (s->body->getUserIndex2() & kFlagFrozen) != 0 || !s->body->isActive();
}

// Lowers the bottom of the body's bounding box by kRestingReach and asks the broadphase what
// overlaps it. This compares bounds, not contact points, and needs no step to have run at the
// current pose.
bool PhysicsWorld::RestsOnSomething(BodyId id) const {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !s->inWorld || !s->body->getBroadphaseHandle()) return false;
    btVector3 lo, hi;
    s->body->getCollisionShape()->getAabb(s->body->getWorldTransform(), lo, hi);
    lo.setY(lo.y() - kRestingReach);
    struct Support : btBroadphaseAabbCallback {
        const btCollisionObject* body = nullptr;
        bool found = false;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // Triggers hold nothing up. Returning true only tells the query to carry on.
            if (found || other == body || (other->getUserIndex2() & kFlagTrigger)) return true;
            const btBroadphaseProxy* mine = body->getBroadphaseHandle();
            // Both sides must accept each other's group, the rule Bullet uses to form pairs. If
            // one mask lacks the other's bit, the body is no support.
            if ((proxy->m_collisionFilterGroup & mine->m_collisionFilterMask) &&
                (mine->m_collisionFilterGroup & proxy->m_collisionFilterMask) &&
                physics::FilteringDispatcher::PairMatters(body->getUserIndex2(), other->getUserIndex2()))
                found = true;
            return true;
        }
    } support;
    support.body = s->body;
    w.broadphase->aabbTest(lo, hi, support);
    return support.found;
}

// Returns true only when this call froze the body; one that is already frozen gives false, as does
// one with nothing under it.
bool PhysicsWorld::SleepIfResting(BodyId id) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !Impl::IsDynamic(s->desc) || !s->inWorld || !s->body->getBroadphaseHandle() ||
        (s->body->getUserIndex2() & kFlagFrozen))
        return false;
    if (!RestsOnSomething(id)) return false;
    s->stillTime = -1;
    w.Freeze(*s);
    return true;
}

// Freezes like SleepIfResting but without asking for support, so a body in mid-air stays there
// until something thaws it.
void PhysicsWorld::Hold(BodyId id) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !Impl::IsDynamic(s->desc) || !s->inWorld || !s->body->getBroadphaseHandle() ||
        (s->body->getUserIndex2() & kFlagFrozen))
        return;
    s->stillTime = -1;
    w.Freeze(*s);
}

void PhysicsWorld::WakeUp(BodyId id) {
    Impl& w = *m_impl;
    if (Impl::Slot* s = w.Find(id); s && s->desc.hasRigidbody) w.Unfreeze(*s);
}

// --- world -------------------------------------------------------------------

void PhysicsWorld::SetGravity(const Vec3& gravity) {
    Impl& w = *m_impl;
    if (!CheckVec("SetGravity gravity", gravity)) return;
    w.gravity = gravity;
    w.world->setGravity(ToBt(gravity));
    // Bullet's setGravity overwrites the gravity of the active bodies in its world, including
    // those with useGravity off. This loop has to come after it to restore each body's own value,
    // and it also reaches sleeping bodies and ones outside the world.
    for (Impl::Slot& s : w.slots) {
        if (!s.alive || !Impl::IsDynamic(s.desc)) continue;
        w.Unfreeze(s);
        s.body->setGravity(w.BodyGravity(s));
    }
}

Vec3 PhysicsWorld::GetGravity() const { return m_impl->gravity; }

void PhysicsWorld::SetLayerCollisionIgnored(int layerA, int layerB, bool ignored) {
    Impl& w = *m_impl;
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) {
        Log::EngineError("PhysicsWorld: SetLayerCollisionIgnored layers " + std::to_string(layerA) + ", " +
                         std::to_string(layerB) + " out of 0..31");
        return;
    }
    if (IsLayerCollisionIgnored(layerA, layerB) == ignored) return;
    // The table is kept symmetric by writing both rows. Ignoring layers 3 and 5 clears bit 5
    // (value 32) in row 3 and bit 3 (value 8) in row 5. With layerA equal to layerB both writes
    // hit the same bit.
    const uint32_t bitA = 1u << layerA;
    const uint32_t bitB = 1u << layerB;
    if (ignored) {
        w.layerRows[layerA] &= ~bitB;
        w.layerRows[layerB] &= ~bitA;
    } else {
        w.layerRows[layerA] |= bitB;
        w.layerRows[layerB] |= bitA;
    }
    // Pairs are formed with the filter bits when bodies enter the broadphase,
    // so the bodies of both layers go out and back in.
    std::vector<uint32_t> affected;
    for (size_t i = 0; i < w.slots.size(); ++i) {
        const Impl::Slot& s = w.slots[i];
        if (s.alive && s.inWorld && (s.desc.layer == layerA || s.desc.layer == layerB))
            affected.push_back(static_cast<uint32_t>(i));
    }
    if (!affected.empty()) w.Readd(affected);
}

bool PhysicsWorld::IsLayerCollisionIgnored(int layerA, int layerB) const {
    // Layers out of range read as not ignored.
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return false;
    return (m_impl->layerRows[layerA] & (1u << layerB)) == 0;
}

const PhysicsSettings& PhysicsWorld::Settings() const { return m_impl->settings; }

void PhysicsWorld::Step(float dt) {
    Impl& w = *m_impl;
    if (w.locked) {
        Log::EngineError("PhysicsWorld: Step called from inside a step rejected");
        return;
    }
    // Written as a negation so that NaN is refused together with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::EngineError("PhysicsWorld: Step with time step " + std::to_string(dt) + " rejected");
        return;
    }
    // Nothing the step calls may step the world again or add a body to it.
    w.locked = true;
    w.broadphase->InsertPending(); // the step's sweeps read the trees before its pair update

    // 1. flush of destroyed and disabled bodies; the last step's output cleared
    w.Flush();
    w.entries.clear();
    w.movedPoses.clear();
    w.tracker.BeginStep();
    // 2. trigger list
    w.RefreshTriggerList();
    // 3. waking disturbed coins
    w.WakeAroundDisturbed();
    // 4. fast-body sweeps noted
    if (w.triggersInWorld > 0) w.NoteFastBodies(dt);

    // 5.-13. the engine world's step: TunedDynamicsWorld::internalSingleStepSimulation
    w.world->stepSimulation(dt, 0, dt);

    // 14. trigger tracking
    w.tracker.EndOverlaps();
    // Sweeps run after the world has moved, so they can compare each noted start with where the
    // body ended up. They are then cleared, so none carries into the next step.
    w.RunSweeps();
    w.ClearSweeps();
    // 15. sleep pass
    w.SleepPass(dt);
    // 16. entries out, invariants
    for (const TriggerTracker::Entry& e : w.tracker.Entries()) {
        const BodyId trigger = w.IdOf(e.trigger);
        const BodyId other = w.IdOf(e.other);
        // The user data is copied into the entry, so a reader can still identify both objects
        // after one of the bodies is destroyed.
        w.entries.push_back({trigger, other, w.slots[trigger.index].desc.userData, w.slots[other.index].desc.userData});
    }
    w.tracker.EndStep();
    if (InvariantHandler check = StepCheck()) {
        // The invariants are checked only when a handler is installed, and the handler hears only
        // of failures. It runs while the world is still locked, so CreateBody or Step called from
        // it is rejected.
        const std::vector<std::string> failures = w.CheckInvariants(true);
        if (!failures.empty()) check(failures);
    }
    w.locked = false;
}

// This list and MovedBodies describe the last step only. The next Step clears both, so references
// into them must not be kept across it.
const std::vector<TriggerEnter>& PhysicsWorld::TriggerEnters() const { return m_impl->entries; }
const std::vector<BodyPose>& PhysicsWorld::MovedBodies() const { return m_impl->movedPoses; }

// Returns how deep the point lies inside the deepest fixed, solid body, or 0 when it is outside
// them all or not finite. exit receives that body's surface normal and is left untouched when the
// depth is 0.
float PhysicsWorld::FixedDepthAt(const Vec3& point, Vec3* exit) const {
    const Impl& w = *m_impl;
    if (!math::IsFinite(point)) return 0;
    const btVector3 p = ToBt(point);
    float depth = 0;
    btVector3 exitNormal{0, 0, 0};
    w.broadphase->InsertPending();
    for (const uint32_t index : w.fixedSlots) {
        const Impl::Slot& o = w.slots[index];
        if (!o.alive || !o.inWorld || !o.desc.enabled || o.desc.isTrigger || Impl::IsDynamic(o.desc)) continue;
        // The volume the trees hold for it (which may reach past its bounds).
        const auto* proxy = static_cast<const btDbvtProxy*>(o.body->getBroadphaseHandle());
        // A cheap box test that skips the exact distance query for bodies whose stored volume does
        // not contain the point.
        if (!proxy || !Intersect(proxy->leaf->volume, p)) continue;
        const auto* shape = static_cast<const btConvexShape*>(o.body->getCollisionShape());
        btGjkEpaSolver2::sResults r;
        const btScalar d = btGjkEpaSolver2::SignedDistance(p, 0, shape, o.body->getWorldTransform(), r);
        // The signed distance is negative inside a shape. With results of -0.02 and -0.05 from two
        // bodies, 0.05 and the second one's normal are kept.
        if (d < 0 && -d > depth) {
            depth = static_cast<float>(-d);
            exitNormal = r.normal;
        }
    }
    if (exit && depth > 0) *exit = FromBt(exitNormal);
    return depth;
}

std::optional<RayHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            uint32_t layerMask, bool hitTriggers, uint32_t kinds) const {
    const Impl& w = *m_impl;
    // Only NaN is refused for maxDistance; infinity is accepted and means an endless ray, cut to
    // the world's bounds below.
    if (!math::IsFinite(origin) || !math::IsFinite(direction) || std::isnan(maxDistance)) {
        Log::EngineError("PhysicsWorld: Raycast with non-finite input " + math::ToLogString(origin) + " " +
                         math::ToLogString(direction));
        return std::nullopt;
    }
    const float len = math::Magnitude(direction);
    if (len < 1e-6f || !(maxDistance > 0)) return std::nullopt;
    const Vec3 dir = direction / len;
    // An endless ray ends just past the farthest corner of the world's bounds,
    // which keeps the hit fraction precise.
    btVector3 mn, mx;
    w.broadphase->getBroadphaseAabb(mn, mx);
    float reach = 1;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose max or min per axis: corner 5 is binary 101 and gives
        // max x, min y, max z.
        const Vec3 c{(corner & 1) ? mx.x() : mn.x(), (corner & 2) ? mx.y() : mn.y(), (corner & 4) ? mx.z() : mn.z()};
        reach = std::max(reach, math::Distance(origin, c) + 1);
    }
    // If the farthest corner is 50 away, reach is 51 and an infinite ray becomes 51 long. A hit at
    // fraction 0.5 is then reported at distance 25.5, since the fraction is scaled by this same
    // length.
    const float distance = std::min(maxDistance, reach);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * distance);
    Impl::FilteredRay ray(from, to);
    ray.world = &w;
    ray.layerMask = layerMask;
    ray.hitTriggers = hitTriggers;
    ray.kinds = kinds;
    // When dynamic bodies are not asked for, the ray takes the route through the fixed bodies
    // only. The same callback collects the closest hit on both routes.
    if (kinds & kRayDynamic)
        w.world->rayTest(from, to, ray);
    else
        w.FixedRayTest(from, to, ray);
    if (!ray.hasHit()) return std::nullopt;
    RayHit hit;
    hit.point = FromBt(ray.m_hitPointWorld);
    hit.normal = math::Normalize(FromBt(ray.m_hitNormalWorld));
    hit.distance = ray.m_closestHitFraction * distance;
    hit.body = w.IdOf(ray.m_collisionObject);
    hit.userData = w.slots[hit.body.index].desc.userData;
    return hit;
}

} // namespace dr
