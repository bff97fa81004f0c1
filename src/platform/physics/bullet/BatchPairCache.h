#pragma once
// The broadphase pair cache with a batch mode and per-proxy pair lists.
//
// Batch mode: removing one collision object normally scans every pair twice
// (cleanProxyFromPairs and removeOverlappingPairsContainingProxy); during a
// batch the caller has already dropped all pairs of the removed objects in one
// pass, so both scans are skipped.
//
// Pair lists: the cache knows, for every proxy, where its pairs are in the
// pair array, so the pairs of one body are read without a tree query and a
// hash lookup for each neighbour. Proxies get small ids, reused once freed
// (AcquireId / ReleaseId, called by the broadphase as it makes and destroys
// proxies), which index the lists.
#include "platform/physics/bullet/BulletVersion.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <vector>

namespace dr::physics {

class BatchPairCache : public btHashedOverlappingPairCache {
  public:
    void SetBatchMode(bool on) { m_batch = on; }

    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                btDispatcher* dispatcher) override;

    /// An id for a new proxy, unique among the live ones.
    int AcquireId();
    /// Frees the id of a destroyed proxy (its pairs are gone by then).
    void ReleaseId(int id);

    /// Where the pairs of the proxy with `id` are in the pair array.
    const std::vector<int>& PairIndicesOf(int id) const { return m_pairsOf[static_cast<size_t>(id)]; }

  private:
    void Unlink(int id, int index);
    void Relink(int id, int from, int to);

    bool m_batch = false;
    std::vector<std::vector<int>> m_pairsOf; // by proxy id
    std::vector<int> m_freeIds;
};

} // namespace dr::physics
