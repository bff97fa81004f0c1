#pragma once
// The dynamic-tree broadphase of a PhysicsWorld, with motion prediction for
// kinematic bodies. A kinematic body moved through its pose every step (a
// disc flying through gates, the pusher) would leave its slightly enlarged
// tree volume nearly every step and be re-inserted into the tree each time.
// Here its volume reaches ahead along its last motion by a few steps' worth,
// so it is re-inserted only every few steps. A dynamic body's volume reaches
// ahead too, by fewer steps: a heap the pusher shoves along moves every coin
// a little each step, past the plain margin nearly every step, and each
// re-insertion met every neighbour's pair again. Static bodies keep the plain
// behaviour. The volumes are only a pre-filter: the dispatcher tests the exact
// bounds before any narrow-phase work.
//
// New pairs are found when a volume is re-inserted, by one query of the trees
// with that volume. A body that stays inside its volume (a coin rocking in
// the pile, a kinematic body between re-insertions) costs no tree work at
// all; the engine's deferred mode instead matched every volume of the moving
// set against both trees on every step.
//
// Many bodies made at once (a runner level's thousands of pick-ups) would
// each be inserted into the tree as it is made. Inserted one by one in the
// order a level lists them, side by side along the course, they grow the tree
// into a chain thousands of nodes deep, and every insertion, query and
// removal walks that chain. Past kBulk new proxies since the last pair
// update, further ones wait out of the tree, and go in together, in an order
// that builds a balanced tree, before anything reads the trees
// (InsertPending). Fewer than kBulk (whatever a machine makes at once)
// go in as they are made, as the engine inserts them.
#include "platform/physics/bullet/BulletVersion.h"

#include "platform/physics/bullet/BatchPairCache.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <unordered_set>
#include <vector>

namespace dr::physics {

class PredictingBroadphase : public btDbvtBroadphase {
  public:
    /// New proxies since the last pair update that are inserted at once.
    static constexpr size_t kBulk = 4096;
    /// Steps of the last motion a kinematic body's volume reaches ahead.
    static constexpr float kStepsAhead = 4;
    /// The same for a dynamic body.
    static constexpr float kDynamicStepsAhead = 3;

    explicit PredictingBroadphase(BatchPairCache* pairCache);

    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;

    /// A new proxy finds its pairs at the next pair update, not at once: a
    /// volley created and destroyed again before any step (or added and
    /// taken out again in one batch) costs no tree queries at all.
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;

    /// Puts the proxies waiting out of the tree into it. Every call that
    /// reads the trees or a proxy's leaf does it first; so must code that
    /// reads them past this class.
    void InsertPending();

    /// A body that gained a rigid body finds, at the next pair update, the
    /// pairs with static triggers its pair cache left out (BatchPairCache).
    void FindPairsLeftOut(btBroadphaseProxy* proxy);

  private:
    /// The pair update's queries for a bulk of new proxies (PairBulk in the .cpp).
    void PairBulk();
    /// Pairs the proxy with every proxy whose tree volume meets its own.
    void PairWithTrees(btDbvtProxy* proxy);

    BatchPairCache* m_pairs;
    std::unordered_set<btBroadphaseProxy*> m_newProxies;
    std::vector<btDbvtProxy*> m_pending; // made, not yet in the tree (no leaf)
};

} // namespace dr::physics
