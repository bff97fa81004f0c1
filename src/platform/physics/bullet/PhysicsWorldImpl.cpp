// A PhysicsWorld's engine objects, body set-up and batched removal.
#include "platform/physics/bullet/PhysicsWorldImpl.h"

#include <algorithm>

namespace dr {

using namespace physics;

// Sets up and tears down the engine objects of one world, keeps each slot's record and its engine
// body in agreement, and removes bodies in batches. A body's user index is its slot index, which
// is how engine callbacks get back to the slot. AssignShape comes before ApplyKind, which takes
// inertia and sweep radius from the new shape. Bodies that leave wait in `doomed` and
// `pendingDisable` until Flush takes them out together and only then deletes the destroyed ones.
PhysicsWorld::Impl::Impl(const PhysicsSettings& s) : settings(s) {
    std::fill(std::begin(layerRows), std::end(layerRows), 0xffffffffu);
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = std::max(settings.manifoldPoolSize, 64);
    info.m_defaultMaxCollisionAlgorithmPoolSize = std::max(settings.manifoldPoolSize, 64);
    configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
    pairCache = std::make_unique<BatchPairCache>();
    broadphase = std::make_unique<PredictingBroadphase>(pairCache.get());
    dispatcher = std::make_unique<FilteringDispatcher>(configuration.get(), &tracker);
    coinContacts = std::make_unique<CoinContactAlgorithm::CreateFunc>(configuration.get());
    CoinContactAlgorithm::Register(*dispatcher, *coinContacts);
    solver = std::make_unique<InlineRowSolver>();
    world = std::make_unique<TunedDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), configuration.get(),
                                                 pairCache.get());
    world->setGravity(ToBt(gravity));
    world->setForceUpdateAllAabbs(false);
    world->getSolverInfo().m_numIterations = std::max(settings.solverIterations, 1);
    world->SetSleepRule(this);
    world->SetTriggerList(&triggerBodies);
}

// Clear comes first because taking bodies out needs the world, dispatcher and pair cache. The
// engine objects then go before those they were handed pointers to: the world first, the
// configuration last.
PhysicsWorld::Impl::~Impl() {
    Clear();
    world.reset();
    solver.reset();
    dispatcher.reset();
    coinContacts.reset();
    broadphase.reset();
    pairCache.reset();
    configuration.reset();
}

// An id goes stale when its slot's generation moves on: index 5, generation 1 finds nothing once
// slot 5 is at generation 2. The pointer points into `slots` and does not survive the vector
// growing.
PhysicsWorld::Impl::Slot* PhysicsWorld::Impl::Find(BodyId id) {
    if (!id || id.index >= slots.size()) return nullptr;
    Slot& s = slots[id.index];
    return (s.alive && s.generation == id.generation) ? &s : nullptr;
}

// Does no checking: the object's user index must be a slot index, so a caller that may hold -1 has
// to test for it first.
BodyId PhysicsWorld::Impl::IdOf(const btCollisionObject* obj) const {
    const auto index = static_cast<uint32_t>(obj->getUserIndex());
    return {index, slots[index].generation};
}

btTransform PhysicsWorld::Impl::BodyTransform(const Slot& s, const Vec3& position, const Quat& rotation) const {
    const btQuaternion q = ToBt(rotation);
    btTransform t(q, ToBt(position));
    // The engine body sits at the shape's center, not at the pose's origin. Position (0,5,0), a
    // quarter turn about z and offset (0,1,0) give the origin (-1,5,0). ReadPose undoes this with
    // the same offset.
    t.setOrigin(t.getOrigin() + quatRotate(q, s.centerOffset));
    return t;
}

void PhysicsWorld::Impl::ReadPose(const Slot& s, Vec3& position, Quat& rotation) const {
    const btTransform& t = s.body->getWorldTransform();
    const btQuaternion q = t.getRotation();
    position = FromBt(t.getOrigin() - quatRotate(q, s.centerOffset));
    rotation = FromBt(q);
}

void PhysicsWorld::Impl::AssignShape(Slot& s) {
    // The new shape is taken and set before the old one is released, so the body never points at a
    // released shape.
    btConvexShape* shape = shapes.Acquire(s.desc.shape, s.desc.scale);
    btCollisionShape* old = s.body->getCollisionShape();
    s.body->setCollisionShape(shape);
    shapes.Release(old);
    s.centerOffset = ToBt(s.desc.shape.center * s.desc.scale);
    btVector3 mn, mx;
    shape->getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 half = (mx - mn) * 0.5f;
    // Half the thinnest side of the unrotated bounds: 2 x 0.4 x 2 gives 0.2. ApplyKind builds the
    // continuous collision limits from it.
    s.minHalfExtent = std::min({half.x(), half.y(), half.z()});
    // The cached width was measured on the old shape; a zero direction forgets it.
    s.widthDir = btVector3(0, 0, 0);
}

int PhysicsWorld::Impl::Flags(const Slot& s) const {
    // These four bits are run-time state and carry over; the others are rebuilt from the
    // description or dropped. A kinematic setting without a rigidbody has no effect: the body
    // counts as static.
    int f = s.body->getUserIndex2() & (kFlagFrozen | kFlagDoomed | kFlagDisturbed | kFlagTouchesMover);
    if (s.desc.isTrigger) f |= kFlagTrigger;
    if (s.desc.hasRigidbody) f |= kFlagHasRigidbody | (s.desc.isKinematic ? kFlagKinematic : kFlagDynamic);
    return f;
}

btVector3 PhysicsWorld::Impl::BodyGravity(const Slot& s) const {
    return (IsDynamic(s.desc) && s.desc.useGravity) ? ToBt(gravity) : btVector3(0, 0, 0);
}

void PhysicsWorld::Impl::ApplyKind(Slot& s) {
    btRigidBody* b = s.body;
    b->setUserIndex2(Flags(s) & ~kFlagFrozen);
    s.stillTime = -1;
    if (IsDynamic(s.desc)) {
        btVector3 inertia(0, 0, 0);
        b->getCollisionShape()->calculateLocalInertia(s.desc.mass, inertia);
        b->setMassProps(s.desc.mass, inertia);
    } else {
        b->setMassProps(0, btVector3(0, 0, 0));
    }
    // Must follow setMassProps, which sets the static flag itself for mass 0; uncleared, a
    // kinematic body would be static as well.
    int cf = b->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (!s.desc.hasRigidbody)
        cf |= btCollisionObject::CF_STATIC_OBJECT;
    else if (s.desc.isKinematic)
        cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (s.desc.isTrigger) cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->setCollisionFlags(cf);
    b->updateInertiaTensor();
    // Keeps the engine from overwriting the body's own gravity with the world's. setGravity stores
    // a force, acceleration times mass, so the mass has to be set by now.
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(BodyGravity(s));
    if (IsDynamic(s.desc)) {
        b->setSleepingThresholds(0, 0); // the world's own rule decides
        if (settings.continuousCollision) {
            // With a half extent of 0.2, motion beyond 0.2 in a step is swept with a sphere of
            // radius 0.18, which stays inside the shape.
            b->setCcdMotionThreshold(s.minHalfExtent);
            b->setCcdSweptSphereRadius(s.minHalfExtent * 0.9f);
        }
        b->setRollingFriction(settings.rollingFriction);
        b->setSpinningFriction(settings.spinningFriction);
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
    } else {
        b->setCcdMotionThreshold(0);
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        if (s.desc.hasRigidbody) {
            b->setSleepingThresholds(kKinematicSleepSpeed, kKinematicSleepSpeed);
            b->forceActivationState(ACTIVE_TAG);
        } else {
            b->forceActivationState(ISLAND_SLEEPING);
        }
    }
    // A body that was static or frozen may be off the moving list; `listed` keeps it from being
    // entered twice.
    if (s.inWorld && s.desc.hasRigidbody && !s.listed) {
        world->ListAsMoving(b);
        s.listed = true;
    }
    b->clearForces();
}

void PhysicsWorld::Impl::AddToWorld(Slot& s) {
    const int layer = s.desc.layer;
    // The group is the layer's single bit and the mask its row: layer 3 gives group 8. The layer
    // must be 0 to 31.
    world->AddBody(s.body, static_cast<int>(1u << layer), static_cast<int>(layerRows[layer]), s.desc.hasRigidbody);
    s.inWorld = true;
    s.listed = s.desc.hasRigidbody;
    if (s.desc.hasRigidbody && !(s.body->getUserIndex2() & kFlagFrozen)) s.body->forceActivationState(ACTIVE_TAG);
    if (s.desc.isTrigger) {
        ++triggersInWorld;
        triggerListDirty = true;
    }
}

void PhysicsWorld::Impl::NoteFixed(uint32_t index) {
    Slot& s = slots[index];
    // An entry may outlast the body or its kind, so FixedRayTest checks again; `fixedListed`
    // prevents duplicates.
    if (s.fixedListed || IsDynamic(s.desc)) return;
    s.fixedListed = true;
    fixedSlots.push_back(index);
}

void PhysicsWorld::Impl::FixedRayTest(const btVector3& from, const btVector3& to,
                                      btCollisionWorld::RayResultCallback& ray) const {
    // The trees' own test of a leaf's volume against the ray, then the
    // engine's test of the shape, in the order of the list.
    btVector3 dir = to - from;
    // `from` and `to` must differ, or there is no direction. From (0,10,0) to the origin, dir is
    // (0,-1,0), only the y sign is set and lambdaMax is the length, 10.
    dir.normalize();
    const btVector3 inverse{dir[0] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[0],
                            dir[1] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[1],
                            dir[2] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[2]};
    const unsigned int signs[3] = {inverse[0] < 0, inverse[1] < 0, inverse[2] < 0};
    const btScalar lambdaMax = dir.dot(to - from);
    btTransform fromTrans, toTrans;
    fromTrans.setIdentity();
    fromTrans.setOrigin(from);
    toTrans.setIdentity();
    toTrans.setOrigin(to);
    // The loop reads each proxy's tree leaf, so waiting proxies have to be inserted first.
    broadphase->InsertPending();
    for (const uint32_t index : fixedSlots) {
        // A hit at the very start of the ray cannot be beaten.
        if (ray.m_closestHitFraction == btScalar(0)) return;
        const Slot& s = slots[index];
        if (!s.alive || !s.inWorld || IsDynamic(s.desc)) continue;
        auto* proxy = static_cast<btDbvtProxy*>(s.body->getBroadphaseHandle());
        if (!proxy) continue;
        btVector3 bounds[2] = {proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs()};
        btScalar tmin = 1;
        if (!btRayAabb2(from, inverse, signs, bounds, tmin, 0, lambdaMax)) continue;
        if (!ray.needsCollision(proxy)) continue;
        btCollisionWorld::rayTestSingle(fromTrans, toTrans, s.body, s.body->getCollisionShape(),
                                        s.body->getWorldTransform(), ray);
    }
}

void PhysicsWorld::Impl::MarkDisturbed(Slot& s) {
    // The flag keeps the first record: a second change before it is cleared must not replace the
    // bounds from before the first.
    if (!s.inWorld || (s.body->getUserIndex2() & kFlagDisturbed)) return;
    const btBroadphaseProxy* proxy = s.body->getBroadphaseHandle();
    if (!proxy) return;
    s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDisturbed);
    // The index comes from the address, so `s` must be the element in `slots`, not a copy.
    disturbed.push_back({static_cast<uint32_t>(&s - slots.data()), proxy->m_aabbMin, proxy->m_aabbMax});
}

void PhysicsWorld::Impl::RefreshTriggerList() {
    if (!triggerListDirty) return;
    triggerListDirty = false;
    triggerBodies.clear();
    for (Slot& s : slots)
        if (s.alive && s.inWorld && s.desc.isTrigger) triggerBodies.push_back(s.body);
}

void PhysicsWorld::Impl::Flush() {
    if (doomed.empty() && pendingDisable.empty()) return;
    std::vector<uint32_t> disabled;
    for (uint32_t index : pendingDisable) {
        Slot& s = slots[index];
        // A slot queued twice is handled once, as the first pass clears `pendingOut`. One enabled
        // again in the meantime stays in the world.
        if (!s.alive || !s.pendingOut) continue;
        s.pendingOut = false;
        if (s.desc.enabled || !s.inWorld) continue;
        disabled.push_back(index);
    }
    pendingDisable.clear();
    TakeOut(disabled, doomed);
    DeleteDoomed();
}

void PhysicsWorld::Impl::TakeOut(const std::vector<uint32_t>& indices, const std::vector<btRigidBody*>& destroyed) {
    std::vector<btRigidBody*> batch = destroyed;
    for (uint32_t index : indices) {
        Slot& s = slots[index];
        // The mark lasts only for the removal, so the whole batch carries it, destroyed or not;
        // these bodies live on and lose it below.
        s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDoomed);
        batch.push_back(s.body);
    }
    RemoveFromWorld(batch);
    for (uint32_t index : indices) {
        Slot& s = slots[index];
        s.body->setUserIndex2(s.body->getUserIndex2() & ~kFlagDoomed);
        s.inWorld = false;
        s.listed = false;
    }
}

void PhysicsWorld::Impl::DeleteDoomed() {
    for (btRigidBody* b : doomed) {
        shapes.Release(b->getCollisionShape());
        delete b;
    }
    doomed.clear();
}

void PhysicsWorld::Impl::RemoveFromWorld(const std::vector<btRigidBody*>& batch) {
    // Reads the trigger flag from the body, since a destroyed body need not have a slot that still
    // describes it.
    for (btRigidBody* b : batch)
        if (b->getUserIndex2() & kFlagTrigger) {
            --triggersInWorld;
            triggerListDirty = true;
        }
    world->RemoveBatch(batch, [this](btCollisionObject* neighbour) {
        // A frozen neighbour may have rested on a body now leaving, so it wakes. A negative index
        // means it has no slot.
        if (neighbour->getUserIndex() >= 0 && (neighbour->getUserIndex2() & kFlagFrozen)) Unfreeze(SlotOf(neighbour));
    });
}

void PhysicsWorld::Impl::Readd(const std::vector<uint32_t>& indices) {
    // The filter bits are handed over in AddBody, so new ones need a full removal. Each index must
    // be in the world and listed once; the trigger count drops here and rises again in AddToWorld.
    TakeOut(indices, {});
    for (uint32_t index : indices) {
        Slot& s = slots[index];
        AddToWorld(s);
        if (s.desc.hasRigidbody) Unfreeze(s); // what it rests on may be gone for it now
    }
}

void PhysicsWorld::Impl::Reshape(Slot& s) {
    Impl& w = *this;
    Vec3 position;
    Quat rotation;
    // Read with the old center offset, before AssignShape replaces it. If the offset goes from 0
    // to 1 in y, a pose at height 5 stays there while the engine body moves to 6.
    w.ReadPose(s, position, rotation);
    const btVector3 v = s.body->getLinearVelocity();
    const btVector3 av = s.body->getAngularVelocity();
    // The new shape drops the body's contacts below: wake what rests on
    // it while they are still there.
    if (s.inWorld && s.body->getBroadphaseHandle()) {
        const btBroadphaseProxy* proxy = s.body->getBroadphaseHandle();
        WakeFrozenPartners(s.body, proxy->m_aabbMin, proxy->m_aabbMax);
    }
    w.AssignShape(s);
    s.body->setWorldTransform(w.BodyTransform(s, position, rotation));
    // The engine derives a kinematic body's velocity from the gap between these transforms; a
    // shifted center would otherwise pass for motion.
    s.body->setInterpolationWorldTransform(s.body->getWorldTransform());
    w.ApplyKind(s);
    if (IsDynamic(s.desc)) {
        s.body->setLinearVelocity(v);
        s.body->setAngularVelocity(av);
    }
    if (s.inWorld && s.body->getBroadphaseHandle()) {
        // The pairs stay but lose their algorithms and contacts, which were made for the old
        // shape. The bounds are then refreshed by hand, as the engine passes over inactive bodies.
        w.pairCache->cleanProxyFromPairs(s.body->getBroadphaseHandle(), w.dispatcher.get());
        w.world->updateSingleAabb(s.body);
    }
}

void PhysicsWorld::Impl::Clear() {
    std::vector<btRigidBody*> batch = doomed;
    for (Slot& s : slots) {
        if (!s.alive) continue;
        if (s.inWorld) {
            s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDoomed);
            batch.push_back(s.body);
        }
    }
    RemoveFromWorld(batch);
    DeleteDoomed();
    freeSlots.clear();
    // Frees every slot, including those of bodies outside the world. Going backwards leaves slot 0
    // at the end of the list: three slots give 2, 1, 0.
    for (size_t i = slots.size(); i-- > 0;) {
        Slot& s = slots[i];
        if (s.alive) {
            shapes.Release(s.body->getCollisionShape());
            delete s.body;
            s.body = nullptr;
            s.alive = false;
            // Makes ids from before the clear stale; on overflow the generation skips 0.
            if (++s.generation == 0) s.generation = 1;
        }
        freeSlots.push_back(static_cast<uint32_t>(i));
    }
    liveCount = 0;
    triggersInWorld = 0;
    triggerBodies.clear();
    triggerListDirty = false;
    pendingDisable.clear();
    disturbed.clear();
    sweeps.clear();
    tracker.Clear();
    entries.clear();
    movedPoses.clear();
}

} // namespace dr
