#pragma once
// The sweeps behind a step's predictive contacts: each active body that would
// move farther than its sweep threshold in the step sweeps a sphere along its
// path through the broadphase, and what it would hit first becomes a contact
// before the solve.
//
// It finds what the engine's own predictive sweep finds, with one change in
// how: each candidate's exact shape is tested against the swept sphere's path
// first (a slab and a tube for a cylinder, the grown box for a box), and the
// costly convex cast runs only where the sphere can come near the shape. A
// coin shoved along in a heap has a dozen neighbours whose bounds its path
// crosses, and its sphere, inside the coin, reaches none of them: in the heap
// that the pusher shoves, 24 of every 25 casts were such misses.
#include "platform/physics/bullet/BulletVersion.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class btCollisionObject;
class btDbvtBroadphase;
class btDispatcher;
class btOverlappingPairCache;
class btRigidBody;

namespace dr::physics {

class FastBodySweeps {
  public:
    /// One body to sweep, from its pose to the pose it is predicted to reach.
    struct Sweep {
        btRigidBody* body = nullptr;
        btTransform predicted;
        // The result: the first object hit, at this fraction of the path, and
        // the normal on it (pointing at the body).
        const btCollisionObject* hit = nullptr;
        btScalar fraction = 1;
        btVector3 normal{0, 0, 0};
    };

    /// Sweeps one body (it must have a broadphase proxy and a swept-sphere
    /// radius). `stack` is scratch space for the tree walk.
    static void Run(const btDbvtBroadphase& broadphase, btOverlappingPairCache* pairs, btDispatcher* dispatcher,
                    btScalar allowedPenetration, Sweep& sweep, btAlignedObjectArray<const btDbvtNode*>& stack);

    /// Whether a sphere of radius `radius` moving from `from` to `to` can come
    /// within `slack` of the object's shape. False only when it surely cannot;
    /// shapes other than boxes and cylinders always answer true.
    static bool MayReach(const btCollisionObject& object, const btVector3& from, const btVector3& to, btScalar radius,
                         btScalar slack);
};

} // namespace dr::physics
