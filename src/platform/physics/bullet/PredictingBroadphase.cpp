#include "platform/physics/bullet/PredictingBroadphase.h"

#include "platform/physics/bullet/BodyFlags.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

namespace dr::physics {

namespace {

constexpr btScalar kMargin = btScalar(0.05); // the tree's own margin around a volume

// The broadphase's stage lists (doubly linked through links[0] / links[1]).
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}

void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0])
        item->links[0]->links[1] = item->links[1];
    else
        list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

/// Pairs a re-inserted proxy with every proxy whose tree volume meets its own.
struct PairWithLeaf : btDbvt::ICollide {
    btDbvtBroadphase* broadphase;
    btDbvtProxy* proxy;
    PairWithLeaf(btDbvtBroadphase* b, btDbvtProxy* p) : broadphase(b), proxy(p) {}
    void Process(const btDbvtNode* node) override {
        auto* other = static_cast<btDbvtProxy*>(node->data);
        if (other == proxy) return;
        broadphase->m_paircache->addOverlappingPair(proxy, other);
        ++broadphase->m_newpairs;
    }
};

} // namespace

PredictingBroadphase::PredictingBroadphase(BatchPairCache* pairCache)
    : btDbvtBroadphase(pairCache), m_pairs(pairCache) {}

void PredictingBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                   btDispatcher* dispatcher) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!(object->getUserIndex2() & kFlagHasRigidbody) && (aabbMin != proxy->m_aabbMin || aabbMax != proxy->m_aabbMax))
        m_pairs->NoteMoved(proxy->m_uniqueId);
    if (proxy->stage == STAGECOUNT) {
        btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
        return;
    }
    // A body in the dynamic set (the plain path moves one from the fixed set
    // back into it).
    const btScalar ahead = (object->getUserIndex2() & kFlagKinematic) ? kStepsAhead : kDynamicStepsAhead;
    const btDbvtVolume aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    ++m_updates_call;
    if (!proxy->leaf->volume.Contain(aabb)) {
        btDbvtVolume fat = aabb;
        fat.Expand(btVector3(kMargin, kMargin, kMargin));
        if (Intersect(proxy->leaf->volume, aabb))
            fat.SignedExpand((aabbMin - proxy->m_aabbMin) * ahead); // moving on: reach ahead
        m_sets[0].update(proxy->leaf, fat);                               // else teleported
        ++m_updates_done;
        m_needcleanup = true;
        PairWithLeaf collider(this, proxy);
        for (btDbvt& set : m_sets) set.collideTV(set.m_root, fat, collider);
    }
    ListRemove(proxy, m_stageRoots[proxy->stage]);
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    proxy->stage = m_stageCurrent;
    ListAppend(proxy, m_stageRoots[m_stageCurrent]);
}

btBroadphaseProxy* PredictingBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                     void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                     btDispatcher* dispatcher) {
    m_deferedcollide = true; // the base then leaves the pairs to us
    btBroadphaseProxy* proxy = btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                                             collisionFilterMask, dispatcher);
    m_deferedcollide = false;
    proxy->m_uniqueId = m_pairs->AcquireId(); // before the proxy has any pair
    m_newProxies.insert(proxy);
    return proxy;
}

void PredictingBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    m_newProxies.erase(proxy);
    const int id = proxy->m_uniqueId;
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
    m_pairs->ReleaseId(id);
}

void PredictingBroadphase::FindPairsLeftOut(btBroadphaseProxy* proxy) {
    if (m_pairs->TakeSkipped(proxy->m_uniqueId)) m_newProxies.insert(proxy);
}

void PredictingBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    for (btBroadphaseProxy* created : m_newProxies) {
        auto* proxy = static_cast<btDbvtProxy*>(created);
        PairWithLeaf collider(this, proxy);
        for (btDbvt& set : m_sets)
            if (set.m_root) set.collideTV(set.m_root, proxy->leaf->volume, collider);
    }
    if (!m_newProxies.empty()) m_needcleanup = true;
    m_newProxies.clear();
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

} // namespace dr::physics
