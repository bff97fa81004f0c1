#pragma once
// The broadphase pairs a step works on. A pair matters when one of its bodies
// is active (moving, or a kinematic body that moved lately) or is a trigger:
// everything else is a resting pile, two sleeping coins or a sleeping coin on
// the table, whose contacts cannot change. The narrow phase, the wake rules
// and the solver take the pairs from here, so a step costs what moves and not
// the whole pile.
//
// The pairs of an active body or a trigger are read from the pair cache's
// list for its proxy (see BatchPairCache): no tree query, no hash lookup.
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <functional>
#include <vector>

class btBroadphasePair;
class btCollisionObject;
class btPersistentManifold;
class btRigidBody;

namespace dr::physics {

class BatchPairCache;

class LivePairs {
  public:
    explicit LivePairs(BatchPairCache* pairCache);

    /// Collects the pairs of this step. `moving` is the world's list of
    /// integrated bodies (every active body is on it); `triggers` every
    /// trigger in the world. Each pair whose bounds overlap is collected
    /// exactly once; a pair whose bounds parted is left out (it holds no
    /// contact worth solving; its old contacts stay until it is live again).
    void Gather(const btAlignedObjectArray<btRigidBody*>& moving, const std::vector<btCollisionObject*>& triggers);

    const std::vector<btBroadphasePair*>& Pairs() const { return m_pairs; }

    /// Adds the pairs of a body woken after Gather (its resting contacts must
    /// take part in the solve of the same step). Returns the index in Pairs()
    /// of the first pair added.
    size_t Add(btCollisionObject* body);

    /// Ends the step: the bodies collected from lose their marks.
    void EndStep();

    /// The contact manifolds of the collected pairs that hold contacts.
    const std::vector<btPersistentManifold*>& Manifolds();
    /// Takes the manifolds of the pairs before `end` in now (the narrow phase
    /// calls it right after a pair, while the pair's data is in cache).
    void CollectManifolds(size_t end);

    /// Calls `visit` with every pair of `body` whose other body's bounds
    /// overlap the box (the body's bounds before it was moved, say).
    void ForEachPairNear(const btCollisionObject* body, const btVector3& aabbMin, const btVector3& aabbMax,
                         const std::function<void(btBroadphasePair&)>& visit);

  private:
    void CollectPairsOf(const btCollisionObject* seed);

    BatchPairCache* m_pairCache;
    std::vector<btCollisionObject*> m_seeds;
    std::vector<btBroadphasePair*> m_pairs;
    std::vector<btPersistentManifold*> m_manifolds;
    btManifoldArray m_found;
    size_t m_scanned = 0; // pairs whose manifolds are in m_manifolds
};

} // namespace dr::physics
