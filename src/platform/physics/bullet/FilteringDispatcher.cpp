/*
 * Decides for the pairs the broadphase hands over whether the narrow phase runs, and answers
 * trigger pairs with a yes or no instead of contacts. The constructor installs NearCallback, which
 * splits the pairs: solid ones pass needsCollision and a bounds test and go on to the engine's
 * collision algorithm, while pairs with a trigger pass PairMatters and end in Overlap, whose yes
 * goes to the tracker. The flags are read from user index 2 of the collision objects, so they must
 * be set there before a dispatch.
 */
#include "platform/physics/bullet/FilteringDispatcher.h"

#include "platform/physics/bullet/BodyFlags.h"
#include "platform/physics/bullet/TriggerTracker.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <LinearMath/btAabbUtil2.h>

namespace dr::physics {

FilteringDispatcher::FilteringDispatcher(btCollisionConfiguration* configuration, TriggerTracker* tracker)
    : btCollisionDispatcher(configuration), m_tracker(tracker) {
    setNearCallback(&FilteringDispatcher::NearCallback);
}

// ORs the flags, so the order of the arguments does not matter and one doomed side rejects the
// pair, trigger or not.
bool FilteringDispatcher::PairMatters(int flags0, int flags1) {
    const int both = flags0 | flags1;
    if ((both & kFlagDoomed) != 0) return false;
    if ((both & kFlagHasRigidbody) == 0) return false; // static against static, triggers included
    if ((both & (kFlagDynamic | kFlagTrigger)) == 0)
        return false; // kinematic against kinematic or static: nothing to solve
    return true;
}

bool FilteringDispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) {
    if (!PairMatters(body0->getUserIndex2(), body1->getUserIndex2())) return false;
    // One awake body is enough. A solid pair asleep on both sides returns here and keeps its
    // contacts, since NearCallback then does not reach DropContacts.
    if (!body0->isActive() && !body1->isActive()) return false;
    return body0->checkCollideWith(body1) && body1->checkCollideWith(body0);
}

namespace {

bool BoundsOverlap(const btBroadphasePair& pair) {
    const btBroadphaseProxy* a = pair.m_pProxy0;
    const btBroadphaseProxy* b = pair.m_pProxy1;
    return TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax);
}

/// Drops the contacts of a pair whose exact bounds parted (more than the
/// contact-breaking distance apart: the narrow phase would drop them too).
void DropContacts(btBroadphasePair& pair) {
    if (!pair.m_algorithm) return;
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    // The algorithm stays with the pair, so a later overlap reuses it and fills its manifolds
    // again.
    for (int i = 0; i < manifolds.size(); ++i)
        if (manifolds[i]->getNumContacts() > 0) manifolds[i]->clearManifold();
}

} // namespace

void FilteringDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                       const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const int fa = a->getUserIndex2();
    const int fb = b->getUserIndex2();
    auto& self = static_cast<FilteringDispatcher&>(dispatcher);
    if (((fa | fb) & kFlagTrigger) == 0) {
        // The broadphase pairs bodies by enlarged volumes; the exact bounds
        // decide whether the narrow phase runs at all.
        if (!self.needsCollision(a, b)) return;
        if (!BoundsOverlap(pair)) {
            DropContacts(pair);
            return;
        }
        btCollisionObjectWrapper wrap0(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wrap1(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
        if (!pair.m_algorithm)
            pair.m_algorithm = self.findAlgorithm(&wrap0, &wrap1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        if (!pair.m_algorithm) return;
        btManifoldResult result(&wrap0, &wrap1);
        if (info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE) {
            pair.m_algorithm->processCollision(&wrap0, &wrap1, info, &result);
        } else {
            const btScalar toi = pair.m_algorithm->calculateTimeOfImpact(a, b, info, &result);
            // Keeps the earliest impact: results of 1, 0.4 and 0.7 leave 0.4.
            if (info.m_timeOfImpact > toi) const_cast<btDispatcherInfo&>(info).m_timeOfImpact = toi;
        }
        return;
    }
    if (!PairMatters(fa, fb)) return;
    if (!a->isActive() && !b->isActive()) {
        // With both sides asleep nothing is tested, and the tracker is told so; a pair found apart
        // is not reported at all, so the two cases stay distinct.
        self.m_tracker->RecordUntested(a, b);
        return;
    }
    if (BoundsOverlap(pair) && Overlap(a, b)) self.m_tracker->RecordOverlap(a, b);
}

bool FilteringDispatcher::Overlap(const btCollisionObject* a, const btCollisionObject* b) {
    // A trigger needs a yes or no, not contact points: one GJK run between the
    // shapes' cores, then their margins.
    auto* sa = static_cast<const btConvexShape*>(a->getCollisionShape());
    // Both casts are unchecked: the two shapes must be convex.
    auto* sb = static_cast<const btConvexShape*>(b->getCollisionShape());
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    // Most candidate pairs of a box volume (a gate) are near misses: the other
    // shape's bounds in the box's own frame tell them apart without GJK.
    const bool boxA = sa->getShapeType() == BOX_SHAPE_PROXYTYPE;
    if (boxA || sb->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto* box = static_cast<const btBoxShape*>(boxA ? sa : sb);
        const btConvexShape* other = boxA ? sb : sa;
        const btTransform local = (boxA ? ta : tb).inverseTimes(boxA ? tb : ta);
        btVector3 mn, mx;
        other->getAabb(local, mn, mx);
        const btVector3 half = box->getHalfExtentsWithMargin();
        // Margins count on both sides, so a miss here is final, while a hit still goes to GJK.
        // With half extents of 1, a shape whose bounds start at x = 1.2 is rejected.
        if (mn.x() > half.x() || mx.x() < -half.x() || mn.y() > half.y() || mx.y() < -half.y() || mn.z() > half.z() ||
            mx.z() < -half.z())
            return false;
    }
    btGjkEpaSolver2::sResults result;
    const btVector3 guess = tb.getOrigin() - ta.getOrigin();
    // GJK needs a starting direction that is not zero, hence the x axis for coinciding origins. A
    // run that fails without finding penetration counts as no overlap.
    if (!btGjkEpaSolver2::Distance(sa, ta, sb, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, result))
        return result.status == btGjkEpaSolver2::sResults::Penetrating;
    // The distance is between the cores: with margins of 0.04 each, 0.05 is an overlap and 0.09 is
    // not.
    return result.distance < sa->getMargin() + sb->getMargin();
}

} // namespace dr::physics
