// The world's own sleep rule: bodies fall asleep one by one, frozen as fixed
// colliders, and wake when something moving touches them or their support goes.
#include "platform/physics/bullet/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>

namespace dr {

using namespace physics;

void PhysicsWorld::Impl::Freeze(Slot& s) {
    btRigidBody* b = s.body;
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->clearForces();
    b->setMassProps(0, btVector3(0, 0, 0)); // acts as a fixed collider while asleep
    b->updateInertiaTensor();
    b->forceActivationState(ISLAND_SLEEPING);
    b->setUserIndex2(b->getUserIndex2() | kFlagFrozen);
}

void PhysicsWorld::Impl::Unfreeze(Slot& s) {
    btRigidBody* b = s.body;
    s.stillTime = -1;
    if (!(b->getUserIndex2() & kFlagFrozen)) {
        if (s.desc.hasRigidbody) b->activate(true);
        return;
    }
    b->setUserIndex2(b->getUserIndex2() & ~kFlagFrozen);
    if (collectWoken) wokenInStep.push_back(b);
    btVector3 inertia(0, 0, 0);
    b->getCollisionShape()->calculateLocalInertia(s.desc.mass, inertia);
    b->setMassProps(s.desc.mass, inertia);
    b->updateInertiaTensor();
    b->setGravity(BodyGravity(s));
    b->forceActivationState(ACTIVE_TAG);
    b->setDeactivationTime(0);
    if (s.inWorld && !s.listed) {
        world->ListAsMoving(b);
        s.listed = true;
    }
}

bool PhysicsWorld::Impl::Moving(const btRigidBody* b) const {
    const float lin = settings.sleepLinearSpeed;
    const float ang = settings.sleepAngularSpeed;
    return b->getLinearVelocity().length2() >= lin * lin || b->getAngularVelocity().length2() >= ang * ang;
}

void PhysicsWorld::Impl::WakeTouched() {
    wokenInStep.clear();
    collectWoken = true;
    for (btPersistentManifold* m : world->Live().Manifolds()) WakeTouched(m);
    const auto& predictive = world->PredictiveManifolds();
    for (int i = 0; i < predictive.size(); ++i)
        if (predictive[i]->getNumContacts() > 0) WakeTouched(predictive[i]);
    collectWoken = false;
    // A woken body's contacts with sleeping bodies (the table, the coins
    // below it) were not among the live pairs: without them it would
    // sink for a step.
    for (btRigidBody* b : wokenInStep) world->AddLiveBody(b);
}

void PhysicsWorld::Impl::WakeTouched(btPersistentManifold* m) {
    auto* a = const_cast<btCollisionObject*>(m->getBody0());
    auto* b = const_cast<btCollisionObject*>(m->getBody1());
    const int fa = a->getUserIndex2();
    const int fb = b->getUserIndex2();
    if (((fa | fb) & (kFlagFrozen | kFlagKinematic)) == 0 || ((fa | fb) & kFlagTrigger) != 0) return;
    Touch(a, fa, b, fb);
    Touch(b, fb, a, fa);
}

void PhysicsWorld::Impl::Touch(btCollisionObject* actor, int fa, btCollisionObject* target, int ft) {
    if (!(ft & kFlagDynamic)) return;
    const auto* mover = static_cast<const btRigidBody*>(actor);
    if (fa & kFlagKinematic) {
        const btVector3& v = mover->getLinearVelocity();
        const btVector3& w = mover->getAngularVelocity();
        if (v.length2() + w.length2() <= 1e-10f) return;
        target->setUserIndex2(target->getUserIndex2() | kFlagTouchesMover);
    } else if (!(fa & kFlagDynamic) || (fa & kFlagFrozen) || !Moving(mover)) {
        return;
    }
    if (ft & kFlagFrozen) Unfreeze(SlotOf(target));
}

void PhysicsWorld::Impl::WakeFrozenPartners(btCollisionObject* body, const btVector3& aabbMin,
                                            const btVector3& aabbMax) {
    btManifoldArray manifolds;
    world->Live().ForEachPairNear(body, aabbMin, aabbMax, [&](btBroadphasePair& pair) {
        auto* other = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        if (other == body) other = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!(other->getUserIndex2() & kFlagFrozen) || other->getUserIndex() < 0 || !pair.m_algorithm) return;
        manifolds.resize(0);
        pair.m_algorithm->getAllContactManifolds(manifolds);
        for (int i = 0; i < manifolds.size(); ++i)
            if (manifolds[i]->getNumContacts() > 0) {
                Unfreeze(SlotOf(other));
                return;
            }
    });
}

void PhysicsWorld::Impl::WakeAroundDisturbed() {
    if (disturbed.empty()) return;
    for (const Disturbance& d : disturbed) {
        Slot& s = slots[d.slot];
        if (s.alive && s.inWorld) WakeFrozenPartners(s.body, d.aabbMin, d.aabbMax);
    }
    for (const Disturbance& d : disturbed) {
        Slot& s = slots[d.slot];
        if (s.alive) s.body->setUserIndex2(s.body->getUserIndex2() & ~kFlagDisturbed);
    }
    disturbed.clear();
}

bool PhysicsWorld::Impl::StaysNear(const btTransform& from, const btTransform& to) const {
    const float reach = settings.sleepLinearSpeed * settings.sleepTime;
    const float turn = settings.sleepAngularSpeed * settings.sleepTime;
    if ((to.getOrigin() - from.getOrigin()).length2() > reach * reach) return false;
    const btQuaternion change = from.getRotation().inverse() * to.getRotation();
    // cos of half the angle turned, against cos(turn / 2)
    return std::abs(change.getW()) >= std::cos(0.5f * turn);
}

void PhysicsWorld::Impl::SleepPass(float dt) {
    const float needed = settings.sleepTime;
    auto& list = world->getNonStaticRigidBodies();
    int write = 0;
    for (int i = 0; i < list.size(); ++i) {
        btRigidBody* b = list[i];
        const int f = b->getUserIndex2();
        if (f & kFlagTouchesMover) b->setUserIndex2(f & ~kFlagTouchesMover);
        if ((f & kFlagDynamic) != 0 && (f & kFlagFrozen) != 0 && b->getUserIndex() >= 0) {
            SlotOf(b).listed = false; // asleep: off the list
            continue;
        }
        list[write++] = b;
        if ((f & kFlagDynamic) == 0 || (f & kFlagFrozen) != 0 || !b->isActive()) continue;
        Slot& s = SlotOf(b);
        BodyPose& pose = movedPoses.emplace_back();
        pose.body = {static_cast<uint32_t>(b->getUserIndex()), s.generation};
        pose.userData = s.desc.userData;
        ReadPose(s, pose.position, pose.rotation);
        if (f & kFlagTouchesMover) {
            s.stillTime = -1;
            continue;
        }
        if (s.stillTime < 0 || !StaysNear(s.stillFrom, b->getWorldTransform())) {
            s.stillFrom = b->getWorldTransform();
            s.stillTime = 0;
            continue;
        }
        s.stillTime += dt;
        if (s.stillTime >= needed) {
            Freeze(s);
            s.listed = false;
            --write;
        }
    }
    list.resize(write);
    // The order decays slowly (woken bodies join at the end), so a sort
    // every few steps keeps it; a volley of thousands of discs moved every
    // step would pay for a sort per step.
    if (++stepsSinceSort >= kStepsPerSort) {
        SortByPlace(list);
        stepsSinceSort = 0;
    }
}

namespace {

/// Spreads the low 16 bits of `v` to the even bits.
uint32_t Spread(uint32_t v) {
    v &= 0xffffu;
    v = (v | (v << 8)) & 0x00ff00ffu;
    v = (v | (v << 4)) & 0x0f0f0f0fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

/// A key that keeps bodies near each other on the ground plane near each
/// other in order: the Morton code of their cell.
uint32_t PlaceKey(const btVector3& p) {
    constexpr float kCell = 2.0f;
    const auto cell = [](float v) {
        const float c = std::floor(v / kCell) + 32768.0f;
        return static_cast<uint32_t>(std::clamp(c, 0.0f, 65535.0f));
    };
    return Spread(cell(p.x())) | (Spread(cell(p.z())) << 1);
}

} // namespace

void PhysicsWorld::Impl::SortByPlace(btAlignedObjectArray<btRigidBody*>& list) {
    // Every pass of a step walks this list: in place order, the bodies one
    // after another touch the same tree nodes, pairs and neighbours, which
    // then stay in cache, where the order of waking scatters them over the
    // whole world.
    placeOrder.clear();
    for (int i = 0; i < list.size(); ++i)
        placeOrder.emplace_back(PlaceKey(list[i]->getWorldTransform().getOrigin()), list[i]);
    std::stable_sort(placeOrder.begin(), placeOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < list.size(); ++i) list[i] = placeOrder[static_cast<size_t>(i)].second;
}

} // namespace dr
