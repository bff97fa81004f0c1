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
//
// Left out: pairs of two static triggers (no rigid body on either side) that
// have stayed where they entered the world. Nothing is solved or reported
// between two static bodies, and a runner level of many pick-ups lying close
// together would otherwise keep a pair for nearly every two of them. Other
// pairs of static bodies are kept, though they never matter either: the
// machine's sliding gates (static triggers moved by their pose) and its walls
// come and go in the pair array, and the order of that array is part of the
// machine's results, bit for bit. The proxies of a pair left out are marked,
// so a body that gains a rigid body can look for the pairs it lacks.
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

    /// A static trigger that has stayed where it entered: its pairs with
    /// others of its kind are left out (see above).
    bool StaysOut(const btBroadphaseProxy* proxy) const;
    /// Marks the proxy as one whose pairs may have been left out.
    void MarkSkipped(int id) { m_state[static_cast<size_t>(id)] |= kSkipped; }
    /// A static body's proxy whose bounds changed: its pairs are kept from now on.
    void NoteMoved(int id) { m_state[static_cast<size_t>(id)] |= kMoved; }
    /// Whether a pair of the proxy with `id` was left out; clears the mark.
    bool TakeSkipped(int id);

    /// Where the pairs of the proxy with `id` are in the pair array.
    const std::vector<int>& PairIndicesOf(int id) const { return m_pairsOf[static_cast<size_t>(id)]; }

  private:
    void Unlink(int id, int index);
    void Relink(int id, int from, int to);

    static constexpr unsigned char kMoved = 1;   // a static body moved since it entered the world
    static constexpr unsigned char kSkipped = 2; // a pair of it was left out

    bool m_batch = false;
    std::vector<std::vector<int>> m_pairsOf; // by proxy id
    std::vector<unsigned char> m_state;      // by proxy id: kMoved, kSkipped
    std::vector<int> m_freeIds;
};

} // namespace dr::physics
