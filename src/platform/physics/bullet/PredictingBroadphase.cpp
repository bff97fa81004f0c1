#include "platform/physics/bullet/PredictingBroadphase.h"

#include "platform/physics/bullet/BodyFlags.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>
#include <utility>

namespace dr::physics {

namespace {

constexpr btScalar kMargin = btScalar(0.05); // the tree's own margin around a volume
// A tree built anew is split in halves down to groups this small, which are
// then joined pair by pair (the engine's 128 makes that join, cubic in the
// group, the larger part of a rebuild).
constexpr int kSmallSplit = 8;

// The broadphase's stage lists (doubly linked through links[0] / links[1]).
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}

// An item without a predecessor is the head, so the list root itself moves on. The item's own
// links stay stale until ListAppend rewrites them.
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
        // The proxy's own leaf is in the tree too and meets its own volume.
        if (other == proxy) return;
        broadphase->m_paircache->addOverlappingPair(proxy, other);
        ++broadphase->m_newpairs;
    }
};

/// The proxies in an order whose one-by-one insertion builds a balanced tree:
/// the median of the whole set along its longest side first, then the medians
/// of both halves, and so on, level by level.
std::vector<btDbvtProxy*> BalancedOrder(std::vector<btDbvtProxy*> proxies) {
    auto center = [](const btDbvtProxy* p) { return (p->m_aabbMin + p->m_aabbMax) * btScalar(0.5); };
    std::vector<btDbvtProxy*> order;
    order.reserve(proxies.size());
    std::vector<std::pair<size_t, size_t>> level{{0, proxies.size()}}, next;
    while (!level.empty()) {
        next.clear();
        for (const auto& [begin, end] : level) {
            if (begin >= end) continue;
            btVector3 lo = center(proxies[begin]), hi = lo;
            for (size_t i = begin + 1; i < end; ++i) {
                lo.setMin(center(proxies[i]));
                hi.setMax(center(proxies[i]));
            }
            const int axis = (hi - lo).maxAxis();
            const size_t mid = begin + (end - begin) / 2;
            std::nth_element(proxies.begin() + static_cast<long>(begin), proxies.begin() + static_cast<long>(mid),
                             proxies.begin() + static_cast<long>(end), [&](const btDbvtProxy* a, const btDbvtProxy* b) {
                                 return center(a)[axis] < center(b)[axis];
                             });
            order.push_back(proxies[mid]);
            next.emplace_back(begin, mid);
            next.emplace_back(mid + 1, end);
        }
        std::swap(level, next);
    }
    return order;
}

} // namespace

PredictingBroadphase::PredictingBroadphase(BatchPairCache* pairCache)
    : btDbvtBroadphase(pairCache), m_pairs(pairCache) {}

void PredictingBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                   btDispatcher* dispatcher) {
    InsertPending();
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
    if (m_newProxies.size() >= kBulk) {
        // As the engine makes one, but out of the tree and its stage list for now.
        auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
            btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
        proxy->stage = m_stageCurrent;
        proxy->leaf = nullptr;
        ++m_gid;
        proxy->m_uniqueId = m_pairs->AcquireId();
        m_pending.push_back(proxy);
        m_newProxies.insert(proxy);
        return proxy;
    }
    m_deferedcollide = true; // the base then leaves the pairs to us
    btBroadphaseProxy* proxy = btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                                             collisionFilterMask, dispatcher);
    m_deferedcollide = false;
    proxy->m_uniqueId = m_pairs->AcquireId(); // before the proxy has any pair
    m_newProxies.insert(proxy);
    return proxy;
}

void PredictingBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    InsertPending();
    m_newProxies.erase(proxy);
    const int id = proxy->m_uniqueId;
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
    m_pairs->ReleaseId(id);
}

void PredictingBroadphase::FindPairsLeftOut(btBroadphaseProxy* proxy) {
    if (m_pairs->TakeSkipped(proxy->m_uniqueId)) m_newProxies.insert(proxy);
}

void PredictingBroadphase::PairBulk() {
    // A static trigger that stayed put pairs with no other of its kind, and
    // every pair it does get has another proxy on the other side: a new one
    // finds it by its own query, an older one by a query made for it here.
    // So a level's thousands of pick-ups lying close together make no query
    // of their own, each of which would meet hundreds of the others.
    for (btBroadphaseProxy* created : m_newProxies) {
        if (m_pairs->StaysOut(created))
            m_pairs->MarkSkipped(created->m_uniqueId);
        else
            PairWithTrees(static_cast<btDbvtProxy*>(created));
    }
    struct Older : btDbvt::ICollide {
        PredictingBroadphase* self;
        std::vector<btDbvtProxy*> found;
        explicit Older(PredictingBroadphase* s) : self(s) {}
        void Process(const btDbvtNode* leaf) override {
            auto* proxy = static_cast<btDbvtProxy*>(leaf->data);
            if (!self->m_newProxies.count(proxy) && !self->m_pairs->StaysOut(proxy)) found.push_back(proxy);
        }
    } older(this);
    for (btDbvt& set : m_sets)
        if (set.m_root) btDbvt::enumLeaves(set.m_root, older);
    for (btDbvtProxy* proxy : older.found) PairWithTrees(proxy);
}

void PredictingBroadphase::PairWithTrees(btDbvtProxy* proxy) {
    PairWithLeaf collider(this, proxy);
    for (btDbvt& set : m_sets)
        if (set.m_root) set.collideTV(set.m_root, proxy->leaf->volume, collider);
}

void PredictingBroadphase::InsertPending() {
    if (m_pending.empty()) return;
    const std::vector<btDbvtProxy*> order = BalancedOrder(std::move(m_pending));
    m_pending.clear();
    for (btDbvtProxy* proxy : order)
        proxy->leaf = m_sets[0].insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
    // The kBulk inserted first, one by one, may hang as a chain below: the
    // whole tree is built anew (its leaves, the proxies' leaf nodes, stay).
    m_sets[0].optimizeTopDown(kSmallSplit);
    // The stage list is read front to back when its proxies move to the
    // fixed set: the same order there.
    for (auto it = order.rbegin(); it != order.rend(); ++it) ListAppend(*it, m_stageRoots[(*it)->stage]);
}

void PredictingBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                   btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                                   const btVector3& aabbMax) {
    InsertPending();
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void PredictingBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                    btBroadphaseAabbCallback& callback) {
    InsertPending();
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

void PredictingBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    const_cast<PredictingBroadphase*>(this)->InsertPending();
    btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
}

void PredictingBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    InsertPending();
    if (m_newProxies.size() >= kBulk) {
        PairBulk();
    } else {
        for (btBroadphaseProxy* created : m_newProxies) PairWithTrees(static_cast<btDbvtProxy*>(created));
    }
    if (!m_newProxies.empty()) m_needcleanup = true;
    m_newProxies.clear();
    const int fixedBefore = m_sets[1].m_leaves;
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    // A bulk moved to the fixed set goes in one by one in the order of its
    // stage list: that tree too is built anew.
    if (m_sets[1].m_leaves - fixedBefore >= static_cast<int>(kBulk)) m_sets[1].optimizeTopDown(kSmallSplit);
}

} // namespace dr::physics
