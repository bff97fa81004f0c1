/*
 * Keeps, beside the base class's pair array, a list for each proxy id of the array positions where
 * its pairs sit. Adding a pair appends its position to both proxies' lists; removing one drops it
 * from both and renumbers the pair that the base moves into the gap. A pair is refused when both
 * sides are unmoved static triggers, and both proxies are then marked. The lists and state bytes
 * are indexed by m_uniqueId, so a proxy needs its id from AcquireId before it takes part in pairs.
 */
#include "platform/physics/bullet/BatchPairCache.h"

#include "platform/physics/bullet/BodyFlags.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>

namespace dr::physics {

void BatchPairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (!m_batch) btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
}

void BatchPairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (!m_batch) btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
}

bool BatchPairCache::StaysOut(const btBroadphaseProxy* proxy) const {
    const int flags = static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex2();
    // Trigger is bit 1 and rigid body bit 2: flags 1 pass, while 3 (a trigger with a rigid body)
    // and 0 (a solid collider) do not.
    return (flags & (kFlagHasRigidbody | kFlagTrigger)) == kFlagTrigger &&
           (m_state[static_cast<size_t>(proxy->m_uniqueId)] & kMoved) == 0;
}

bool BatchPairCache::TakeSkipped(int id) {
    unsigned char& state = m_state[static_cast<size_t>(id)];
    const bool skipped = (state & kSkipped) != 0;
    state = static_cast<unsigned char>(state & ~kSkipped);
    return skipped;
}

btBroadphasePair* BatchPairCache::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
    if (StaysOut(proxy0) && StaysOut(proxy1)) {
        // Both are marked because either one may later gain the rigid body that makes the pair
        // matter.
        m_state[static_cast<size_t>(proxy0->m_uniqueId)] |= kSkipped;
        m_state[static_cast<size_t>(proxy1->m_uniqueId)] |= kSkipped;
        return nullptr;
    }
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
    // The base returns the existing pair for a duplicate without growing the array, and listing
    // that again would leave a stale position. With 5 pairs before the call, a new one sits at
    // position 5.
    if (pair && getNumOverlappingPairs() > before) { // a new pair, at the end
        m_pairsOf[static_cast<size_t>(proxy0->m_uniqueId)].push_back(before);
        m_pairsOf[static_cast<size_t>(proxy1->m_uniqueId)].push_back(before);
    }
    return pair;
}

void* BatchPairCache::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                            btDispatcher* dispatcher) {
    const btBroadphasePair* pair = findPair(proxy0, proxy1);
    if (!pair) return btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
    // The base fills the gap with the last pair of the array.
    const btBroadphasePair* all = getOverlappingPairArrayPtr();
    const int index = static_cast<int>(pair - all);
    const int last = getNumOverlappingPairs() - 1;
    // Read before the base call, which overwrites or drops these entries.
    const int lastA = all[last].m_pProxy0->m_uniqueId;
    const int lastB = all[last].m_pProxy1->m_uniqueId;
    void* result = btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
    Unlink(proxy0->m_uniqueId, index);
    Unlink(proxy1->m_uniqueId, index);
    // Removing position 2 of 7 pairs moves the pair at 6 to 2, so its two proxies change 6 to 2.
    // When the removed pair was the last, nothing moved.
    if (index != last) {
        Relink(lastA, last, index);
        Relink(lastB, last, index);
    }
    return result;
}

int BatchPairCache::AcquireId() {
    if (!m_freeIds.empty()) {
        const int id = m_freeIds.back();
        m_freeIds.pop_back();
        return id;
    }
    // Both vectors grow together, so the new id is a valid index into each.
    m_pairsOf.emplace_back();
    m_state.push_back(0);
    return static_cast<int>(m_pairsOf.size()) - 1;
}

void BatchPairCache::ReleaseId(int id) {
    m_pairsOf[static_cast<size_t>(id)].clear();
    // Cleared so that the id's next owner does not inherit the moved or skipped mark.
    m_state[static_cast<size_t>(id)] = 0;
    m_freeIds.push_back(id);
}

// Fills the hole with the last element, so the order within a list is not kept.
void BatchPairCache::Unlink(int id, int index) {
    std::vector<int>& list = m_pairsOf[static_cast<size_t>(id)];
    const auto it = std::find(list.begin(), list.end(), index);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

void BatchPairCache::Relink(int id, int from, int to) {
    std::vector<int>& list = m_pairsOf[static_cast<size_t>(id)];
    const auto it = std::find(list.begin(), list.end(), from);
    if (it != list.end()) *it = to;
}

} // namespace dr::physics
