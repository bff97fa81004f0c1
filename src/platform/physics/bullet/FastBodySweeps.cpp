#include "platform/physics/bullet/FastBodySweeps.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>

namespace dr::physics {

namespace {

// The convex cast reports a hit once the shapes come within 0.001 of each
// other; a candidate is cast only when the sphere's path passes closer to its
// shape than this, which leaves room for the cast's own rounding.
constexpr btScalar kSlack = btScalar(0.004);

/// The engine's rule for what a fast body's predictive sweep may hit, and
/// which hit it keeps: the closest one, on a body it has contact response
/// with, and only where the motion goes into the hit surface.
class NotMeResult : public btCollisionWorld::ClosestConvexResultCallback {
  public:
    NotMeResult(const btCollisionObject* me, const btVector3& from, const btVector3& to, btOverlappingPairCache* pairs,
                btDispatcher* dispatcher, btScalar allowedPenetration)
        : ClosestConvexResultCallback(from, to), m_me(me), m_allowedPenetration(allowedPenetration), m_pairs(pairs),
          m_dispatcher(dispatcher) {}

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        if (result.m_hitCollisionObject == m_me || !result.m_hitCollisionObject->hasContactResponse()) return 1;
        const btVector3 motion = m_convexToWorld - m_convexFromWorld;
        if (result.m_hitNormalLocal.dot(motion) >= -m_allowedPenetration) return 1;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == m_me || !ClosestConvexResultCallback::needsCollision(proxy)) return false;
        if (m_pairs->getOverlapFilterCallback() &&
            !m_pairs->needsBroadphaseCollision(proxy, const_cast<btBroadphaseProxy*>(m_me->getBroadphaseHandle())))
            return false;
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return m_dispatcher->needsCollision(m_me, other) && m_dispatcher->needsResponse(m_me, other);
    }

  private:
    const btCollisionObject* m_me;
    btScalar m_allowedPenetration;
    btOverlappingPairCache* m_pairs;
    btDispatcher* m_dispatcher;
};

/// Casts the sphere against each tree leaf the path's box crosses.
struct LeafCaster : btDbvt::ICollide {
    const btSphereShape* sphere;
    const btTransform* from;
    const btTransform* to;
    NotMeResult* result;

    void Process(const btDbvtNode* leaf) override {
        if (result->m_closestHitFraction == btScalar(0)) return; // nothing comes before a hit at the start
        auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!result->needsCollision(object->getBroadphaseHandle())) return;
        if (!FastBodySweeps::MayReach(*object, from->getOrigin(), to->getOrigin(), sphere->getRadius(), kSlack)) return;
        btCollisionWorld::objectQuerySingle(sphere, *from, *to, object, object->getCollisionShape(),
                                            object->getWorldTransform(), *result, 0);
    }
};

/// Whether the segment p0 + t (p1 - p0), t in [0, 1], meets the box |x| <= half.
bool SegmentMeetsBox(const btVector3& p0, const btVector3& p1, const btVector3& half) {
    btScalar t0 = 0, t1 = 1;
    const btVector3 d = p1 - p0;
    for (int axis = 0; axis < 3; ++axis) {
        const btScalar lo = -half[axis] - p0[axis];
        const btScalar hi = half[axis] - p0[axis];
        if (btFabs(d[axis]) < SIMD_EPSILON) {
            if (lo > 0 || hi < 0) return false;
            continue;
        }
        btScalar a = lo / d[axis];
        btScalar b = hi / d[axis];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

} // namespace

bool FastBodySweeps::MayReach(const btCollisionObject& object, const btVector3& from, const btVector3& to,
                              btScalar radius, btScalar slack) {
    const btCollisionShape* shape = object.getCollisionShape();
    const btTransform& pose = object.getWorldTransform();
    const btScalar reach = radius + slack;
    switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        return SegmentMeetsBox(pose.invXform(from), pose.invXform(to), half + btVector3(reach, reach, reach));
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
        // The cylinder lies inside the slab between its faces' planes and
        // inside the infinite tube around its axis: a path that stays out of
        // either (grown by the reach) misses it.
        const auto* cylinder = static_cast<const btCylinderShape*>(shape);
        const int up = cylinder->getUpAxis();
        const btVector3 axis = pose.getBasis().getColumn(up);
        const btScalar half = cylinder->getHalfExtentsWithMargin()[up] + reach;
        const btVector3 r0 = from - pose.getOrigin();
        const btVector3 r1 = to - pose.getOrigin();
        const btScalar s0 = axis.dot(r0);
        const btScalar s1 = axis.dot(r1);
        if ((s0 > half && s1 > half) || (s0 < -half && s1 < -half)) return false;
        const btVector3 q0 = r0 - axis * s0;
        const btVector3 dq = (r1 - axis * s1) - q0;
        const btScalar dq2 = dq.length2();
        const btScalar t = dq2 > SIMD_EPSILON ? btClamped(-q0.dot(dq) / dq2, btScalar(0), btScalar(1)) : btScalar(0);
        const btScalar tube = cylinder->getRadius() + reach;
        return (q0 + dq * t).length2() <= tube * tube;
    }
    default:
        return true;
    }
}

void FastBodySweeps::Run(const btDbvtBroadphase& broadphase, btOverlappingPairCache* pairs, btDispatcher* dispatcher,
                         btScalar allowedPenetration, Sweep& sweep, btAlignedObjectArray<const btDbvtNode*>& stack) {
    btRigidBody* body = sweep.body;
    const btTransform& from = body->getWorldTransform();
    // The sphere keeps the body's orientation along the path.
    btTransform to = sweep.predicted;
    to.setBasis(from.getBasis());

    NotMeResult result(body, from.getOrigin(), sweep.predicted.getOrigin(), pairs, dispatcher, allowedPenetration);
    result.m_collisionFilterGroup = body->getBroadphaseProxy()->m_collisionFilterGroup;
    result.m_collisionFilterMask = body->getBroadphaseProxy()->m_collisionFilterMask;
    const btSphereShape sphere(body->getCcdSweptSphereRadius());

    // The sphere's bounds, and the ray set-up, as the world's convex sweep
    // makes them.
    btVector3 sphereMin, sphereMax;
    {
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, 1, linear, angular);
        btTransform rotation;
        rotation.setIdentity();
        rotation.setRotation(from.getRotation());
        sphere.calculateTemporalAabb(rotation, btVector3(0, 0, 0), angular, 1, sphereMin, sphereMax);
    }
    const btVector3 travel = to.getOrigin() - from.getOrigin();
    const btVector3 dir = travel.fuzzyZero() ? btVector3(0, 0, 0) : travel.normalized();
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        signs[i] = inverse[i] < btScalar(0);
    }
    const btScalar lambdaMax = dir.dot(travel);

    LeafCaster caster;
    caster.sphere = &sphere;
    caster.from = &from;
    caster.to = &to;
    caster.result = &result;
    for (const btDbvt& tree : broadphase.m_sets)
        tree.rayTestInternal(tree.m_root, from.getOrigin(), to.getOrigin(), inverse, signs, lambdaMax, sphereMin,
                             sphereMax, stack, caster);

    if (result.hasHit() && result.m_closestHitFraction < 1) {
        sweep.hit = result.m_hitCollisionObject;
        sweep.fraction = result.m_closestHitFraction;
        sweep.normal = result.m_hitNormalWorld;
    }
}

} // namespace dr::physics
