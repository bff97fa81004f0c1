/*
 * Outside batch mode both overrides run Bullet's own scan; in batch mode they do nothing, so a
 * pair the caller has not dropped stays in the cache.
 */
#include "platform/physics/BatchPairCache.h"

namespace dr::physics {

void BatchPairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (!m_batch) btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
}

void BatchPairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (!m_batch) btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
}

} // namespace dr::physics
