#include "platform/physics/bullet/LivePairs.h"

#include "platform/physics/bullet/BatchPairCache.h"
#include "platform/physics/bullet/BodyFlags.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAabbUtil2.h>

namespace dr::physics {

namespace {

bool Marked(const btCollisionObject* body) { return (body->getUserIndex2() & kFlagGathered) != 0; }

/// Calls `visit(pair, other)` for every pair of `mine` whose other proxy's
/// bounds overlap the box.
template <class Visit>
void ForEachPairOf(BatchPairCache& cache, const btBroadphaseProxy* mine, const btVector3& aabbMin,
                   const btVector3& aabbMax, Visit&& visit) {
    btBroadphasePair* all = cache.getOverlappingPairArrayPtr();
    for (int index : cache.PairIndicesOf(mine->m_uniqueId)) {
        btBroadphasePair& pair = all[index];
        const btBroadphaseProxy* other = pair.m_pProxy0 == mine ? pair.m_pProxy1 : pair.m_pProxy0;
        if (TestAabbAgainstAabb2(aabbMin, aabbMax, other->m_aabbMin, other->m_aabbMax)) visit(pair, *other);
    }
}

} // namespace

LivePairs::LivePairs(BatchPairCache* pairCache) : m_pairCache(pairCache) {}

void LivePairs::Gather(const btAlignedObjectArray<btRigidBody*>& moving,
                       const std::vector<btCollisionObject*>& triggers) {
    m_pairs.clear();
    m_manifolds.clear();
    m_scanned = 0;
    m_seeds.clear(); // EndStep ran at the end of the last step
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->isActive() && !(moving[i]->getUserIndex2() & kFlagTrigger)) m_seeds.push_back(moving[i]);
    m_seeds.insert(m_seeds.end(), triggers.begin(), triggers.end());

    // Every seed ends up marked, which tells Add which pairs are in already.
    // A seed is marked once its own pairs are in, so a pair of two seeds is
    // collected by whichever of the two comes first.
    for (btCollisionObject* seed : m_seeds) {
        if (seed->getBroadphaseHandle()) CollectPairsOf(seed);
        seed->setUserIndex2(seed->getUserIndex2() | kFlagGathered);
    }
}

size_t LivePairs::Add(btCollisionObject* body) {
    const size_t first = m_pairs.size();
    if (Marked(body) || !body->getBroadphaseHandle()) return first;
    // Every seed is marked by now, so this finds the pairs not in yet: those
    // with bodies that were asleep at Gather.
    CollectPairsOf(body);
    body->setUserIndex2(body->getUserIndex2() | kFlagGathered);
    m_seeds.push_back(body);
    return first;
}

void LivePairs::EndStep() {
    for (btCollisionObject* seed : m_seeds) seed->setUserIndex2(seed->getUserIndex2() & ~kFlagGathered);
    m_seeds.clear();
}

void LivePairs::CollectPairsOf(const btCollisionObject* seed) {
    const btBroadphaseProxy* mine = seed->getBroadphaseHandle();
    // A neighbour whose bounds miss the seed's (its tree volume is larger) is
    // a pair the narrow phase would skip: most of a packed pile's pairs.
    ForEachPairOf(*m_pairCache, mine, mine->m_aabbMin, mine->m_aabbMax,
                  [&](btBroadphasePair& pair, const btBroadphaseProxy& other) {
                      if (!Marked(static_cast<const btCollisionObject*>(other.m_clientObject)))
                          m_pairs.push_back(&pair);
                  });
}

const std::vector<btPersistentManifold*>& LivePairs::Manifolds() {
    CollectManifolds(m_pairs.size());
    return m_manifolds;
}

void LivePairs::CollectManifolds(size_t end) {
    for (; m_scanned < end; ++m_scanned) {
        btBroadphasePair* pair = m_pairs[m_scanned];
        if (!pair->m_algorithm) continue;
        m_found.resize(0);
        pair->m_algorithm->getAllContactManifolds(m_found);
        for (int i = 0; i < m_found.size(); ++i)
            if (m_found[i]->getNumContacts() > 0) m_manifolds.push_back(m_found[i]);
    }
}

void LivePairs::ForEachPairNear(const btCollisionObject* body, const btVector3& aabbMin, const btVector3& aabbMax,
                                const std::function<void(btBroadphasePair&)>& visit) {
    if (const btBroadphaseProxy* mine = body->getBroadphaseHandle())
        ForEachPairOf(*m_pairCache, mine, aabbMin, aabbMax,
                      [&](btBroadphasePair& pair, const btBroadphaseProxy&) { visit(pair); });
}

} // namespace dr::physics
