// Trigger sweeps: a body that moved farther than its own width in a step is
// tested against the triggers along its path.
#include "platform/physics/bullet/PhysicsWorldImpl.h"

namespace dr {

using namespace physics;

// Keeps the pose a body starts from, so it has to run before that pose changes. The first call
// wins: until ClearSweeps resets the flag, later calls leave the earlier start in place. The index
// comes from pointer arithmetic, so the slot must be an element of slots.
void PhysicsWorld::Impl::NoteMove(Slot& s) {
    if (!s.inWorld || s.moved) return;
    s.moved = true;
    sweeps.push_back({static_cast<uint32_t>(&s - slots.data()), s.body->getWorldTransform()});
}

void PhysicsWorld::Impl::NoteFastBodies(float dt) {
    auto& list = world->getNonStaticRigidBodies();
    for (int i = 0; i < list.size(); ++i) {
        btRigidBody* b = list[i];
        const int f = b->getUserIndex2();
        if ((f & kFlagDynamic) == 0 || (f & kFlagFrozen) != 0 || !b->isActive()) continue;
        Slot& s = SlotOf(b);
        // The speed at which the body covers its smallest half extent in one step: 0.1 at a dt of
        // 0.02 gives 5 units per second.
        const float reach = s.minHalfExtent / dt;
        if (b->getLinearVelocity().length2() > reach * reach) NoteMove(s);
    }
}

void PhysicsWorld::Impl::RunSweeps() {
    if (triggersInWorld == 0) return;
    std::vector<const btCollisionObject*> candidates;
    for (const Sweep& sweep : sweeps) {
        if (sweep.slot == kNoSlot) continue;
        Slot& s = slots[sweep.slot];
        if (!s.alive || !s.inWorld || !s.body->getBroadphaseHandle()) continue;
        const btTransform& to = s.body->getWorldTransform();
        const btVector3 travel = to.getOrigin() - sweep.from.getOrigin();
        const btScalar distance = travel.length();
        // Keeps the division by distance below away from zero.
        if (distance < 1e-6f) continue;
        if (distance <= 2 * s.minHalfExtent)
            continue; // no thinner than that in any direction: the discrete test covers the path
        auto* shape = static_cast<btConvexShape*>(s.body->getCollisionShape());
        const btVector3 localDir = to.getBasis().transpose() * (travel / distance);
        // A body that flies straight without turning can keep its local direction, and then the
        // two support queries are skipped. The width is the extent along the travel: support
        // points at 0.5 and -0.5 give 1.
        if (localDir != s.widthDir) {
            s.widthDir = localDir;
            s.width =
                (shape->localGetSupportingVertex(localDir) - shape->localGetSupportingVertex(-localDir)).dot(localDir);
        }
        if (distance <= s.width) continue; // the poses before and after touch: the discrete test covers the path
        btVector3 mn0, mx0, mn1, mx1;
        // One box around both end poses, to pick the triggers the path may meet.
        shape->getAabb(sweep.from, mn0, mx0);
        shape->getAabb(to, mn1, mx1);
        mn0.setMin(mn1);
        mx0.setMax(mx1);
        candidates.clear();
        TriggerCandidates collect;
        collect.mover = s.body;
        collect.out = &candidates;
        broadphase->aabbTest(mn0, mx0, collect);
        for (const btCollisionObject* trigger : candidates) {
            AnyHit hit;
            btCollisionWorld::objectQuerySingle(shape, sweep.from, to, const_cast<btCollisionObject*>(trigger),
                                                trigger->getCollisionShape(), trigger->getWorldTransform(), hit, 0);
            if (hit.hit) tracker.RecordSweptHit(trigger, s.body);
        }
    }
}

void PhysicsWorld::Impl::ClearSweeps() {
    // Has to come before the list is emptied: a flag left set would make NoteMove ignore that body
    // from then on.
    for (const Sweep& sweep : sweeps)
        if (sweep.slot != kNoSlot) slots[sweep.slot].moved = false;
    sweeps.clear();
}

} // namespace dr
