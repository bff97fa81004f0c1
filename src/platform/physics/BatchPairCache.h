#pragma once
// The broadphase pair cache with a batch mode. Removing one collision object
// normally scans every pair twice (cleanProxyFromPairs and
// removeOverlappingPairsContainingProxy); during a batch the caller has
// already dropped all pairs of the removed objects in one pass, so both scans
// are skipped.
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace dr::physics {

class BatchPairCache : public btHashedOverlappingPairCache {
  public:
    void SetBatchMode(bool on) { m_batch = on; }

    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

  private:
    bool m_batch = false;
};

} // namespace dr::physics
