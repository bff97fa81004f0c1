/*
 * Decides which broadphase pairs get collision work and keeps trigger pairs out of Bullet's
 * contact generation. NearCallback receives the candidate pairs: those without a trigger take
 * Bullet's default path, which asks needsCollision, while trigger pairs get a yes or no from
 * Overlap and are recorded in the tracker. Both routes share PairMatters, which works on the flags
 * stored in each object's user index 2.
 */
#include "platform/physics/FilteringDispatcher.h"

#include "platform/physics/BodyFlags.h"
#include "platform/physics/TriggerTracker.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace dr::physics {

FilteringDispatcher::FilteringDispatcher(btCollisionConfiguration* configuration, TriggerTracker* tracker)
    : btCollisionDispatcher(configuration), m_tracker(tracker) {
    setNearCallback(&FilteringDispatcher::NearCallback);
}

bool FilteringDispatcher::PairMatters(int flags0, int flags1) {
    // In the combined value a set bit means at least one of the two has the flag, so the order of
    // the objects does not matter.
    const int both = flags0 | flags1;
    if ((both & kFlagDoomed) != 0)
        return false;
    if ((both & kFlagHasRigidbody) == 0)
        return false; // static against static, triggers included
    if ((both & (kFlagDynamic | kFlagTrigger)) == 0)
        return false; // kinematic against kinematic or static: nothing to solve
    return true;
}

bool FilteringDispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) {
    if (!PairMatters(body0->getUserIndex2(), body1->getUserIndex2()))
        return false;
    // One awake object is enough to keep the pair.
    if (!body0->isActive() && !body1->isActive())
        return false;
    // Both directions are asked because each object holds its own list of objects to ignore.
    return body0->checkCollideWith(body1) && body1->checkCollideWith(body0);
}

void FilteringDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                       const btDispatcherInfo& info) {
    auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const int fa = a->getUserIndex2();
    const int fb = b->getUserIndex2();
    if (((fa | fb) & kFlagTrigger) == 0) {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        return;
    }
    auto& self = static_cast<FilteringDispatcher&>(dispatcher);
    if (!PairMatters(fa, fb))
        return;
    // With both objects inactive the overlap test is skipped, and the tracker is told the pair was
    // not tested, which differs from being found apart.
    if (!a->isActive() && !b->isActive()) {
        self.m_tracker->RecordUntested(a, b);
        return;
    }
    (void)info;
    if (Overlap(a, b))
        self.m_tracker->RecordOverlap(a, b);
}

// Both shapes must be convex, as the casts below are unchecked.
bool FilteringDispatcher::Overlap(const btCollisionObject* a, const btCollisionObject* b) {
    // A trigger needs a yes or no, not contact points: one GJK run between the
    // shapes' cores, then their margins.
    auto* sa = static_cast<const btConvexShape*>(a->getCollisionShape());
    auto* sb = static_cast<const btConvexShape*>(b->getCollisionShape());
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    // Most candidate pairs of a box volume (a gate) are near misses: the other
    // shape's bounds in the box's own frame tell them apart without GJK.
    const bool boxA = sa->getShapeType() == BOX_SHAPE_PROXYTYPE;
    if (boxA || sb->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto* box = static_cast<const btBoxShape*>(boxA ? sa : sb);
        const btConvexShape* other = boxA ? sb : sa;
        // Moves the other shape into the box's frame, where the box is axis-aligned around the
        // origin. With a half extent of 1 on x, bounds from 1.2 to 2.2 are a miss.
        const btTransform local = (boxA ? ta : tb).inverseTimes(boxA ? tb : ta);
        btVector3 mn, mx;
        other->getAabb(local, mn, mx);
        const btVector3 half = box->getHalfExtentsWithMargin();
        if (mn.x() > half.x() || mx.x() < -half.x() || mn.y() > half.y() || mx.y() < -half.y() ||
            mn.z() > half.z() || mx.z() < -half.z())
            return false;
    }
    btGjkEpaSolver2::sResults result;
    // Objects with the same origin would give a zero search direction, so the x axis stands in.
    const btVector3 guess = tb.getOrigin() - ta.getOrigin();
    // Distance returns false when it finds no gap between the cores. Only the penetrating status
    // then counts as overlap; another failure reads as no overlap.
    if (!btGjkEpaSolver2::Distance(sa, ta, sb, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, result))
        return result.status == btGjkEpaSolver2::sResults::Penetrating;
    // The cores are apart, but the margins may still meet: with margins of 0.04 each, a gap of
    // 0.05 is under 0.08 and overlaps.
    return result.distance < sa->getMargin() + sb->getMargin();
}

} // namespace dr::physics
