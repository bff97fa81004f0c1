// The pair cache's per-proxy pair lists must name exactly the pairs in the
// pair array, at their current places, through every add, move, removal and
// proxy reuse the broadphase puts them through.
#include "platform/physics/bullet/BatchPairCache.h"
#include "platform/physics/bullet/BodyFlags.h"
#include "platform/physics/bullet/PredictingBroadphase.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace dr::physics;

namespace {

/// Every pair listed under both its proxies at its index, and nothing else.
::testing::AssertionResult ListsMatchPairs(const BatchPairCache& cache, const std::vector<btBroadphaseProxy*>& live) {
    std::map<int, std::multiset<int>> expected;
    const btBroadphasePair* all = const_cast<BatchPairCache&>(cache).getOverlappingPairArrayPtr();
    for (int i = 0; i < cache.getNumOverlappingPairs(); ++i) {
        expected[all[i].m_pProxy0->m_uniqueId].insert(i);
        expected[all[i].m_pProxy1->m_uniqueId].insert(i);
    }
    for (const btBroadphaseProxy* proxy : live) {
        const std::vector<int>& listed = cache.PairIndicesOf(proxy->m_uniqueId);
        const std::multiset<int> got(listed.begin(), listed.end());
        if (got != expected[proxy->m_uniqueId])
            return ::testing::AssertionFailure() << "proxy " << proxy->m_uniqueId << " lists " << got.size()
                                                 << " pairs, the array holds " << expected[proxy->m_uniqueId].size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BatchPairCache, PairListsFollowTheArrayThroughMovesRemovalsAndReuse) {
    BatchPairCache cache;
    PredictingBroadphase broadphase(&cache);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-6, 6), step(-0.6f, 0.6f);
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btBroadphaseProxy*> live;
    std::vector<btVector3> centers;
    const btVector3 half(0.5f, 0.5f, 0.5f);
    auto create = [&] {
        objects.push_back(std::make_unique<btCollisionObject>());
        const btVector3 c(place(rng), 0, place(rng));
        live.push_back(broadphase.createProxy(c - half, c + half, 0, objects.back().get(), 1, -1, nullptr));
        centers.push_back(c);
    };
    for (int i = 0; i < 120; ++i) create();
    std::set<int> idsSeen;
    for (int round = 0; round < 60; ++round) {
        // Move a third of them (some far: re-inserted with new pairs).
        for (size_t i = 0; i < live.size(); i += 3) {
            centers[i] += btVector3(step(rng), 0, step(rng)) * (round % 5 == 0 ? 8.0f : 1.0f);
            broadphase.setAabb(live[i], centers[i] - half, centers[i] + half, nullptr);
        }
        broadphase.calculateOverlappingPairs(nullptr);
        ASSERT_TRUE(ListsMatchPairs(cache, live)) << "after moves, round " << round;
        // Destroy a few and make as many anew (their ids get reused).
        for (int k = 0; k < 8; ++k) {
            const size_t i = rng() % live.size();
            broadphase.destroyProxy(live[i], nullptr);
            live.erase(live.begin() + static_cast<long>(i));
            centers.erase(centers.begin() + static_cast<long>(i));
        }
        ASSERT_TRUE(ListsMatchPairs(cache, live)) << "after removals, round " << round;
        for (int k = 0; k < 8; ++k) {
            create();
            idsSeen.insert(live.back()->m_uniqueId);
        }
    }
    EXPECT_GT(cache.getNumOverlappingPairs(), 50);
    EXPECT_LT(idsSeen.size(), 8u * 60u) << "freed ids are reused";
    for (btBroadphaseProxy* proxy : live) broadphase.destroyProxy(proxy, nullptr);
    EXPECT_EQ(cache.getNumOverlappingPairs(), 0);
}

TEST(BatchPairCache, PairsOfStaticTriggersThatStayedPutAreNotKept) {
    // Body kinds by the flags the world keeps on each body.
    constexpr int kStaticTrigger = kFlagTrigger;
    constexpr int kStaticCollider = 0;
    constexpr int kKinematic = kFlagHasRigidbody | kFlagKinematic;
    constexpr int kDynamicTrigger = kFlagHasRigidbody | kFlagDynamic | kFlagTrigger;
    struct Case {
        const char* name;
        int flagsA, flagsB;
        bool moveA; // A moved by its pose after it entered
        int pairs;
    } cases[] = {
        {"two static triggers", kStaticTrigger, kStaticTrigger, false, 0},
        {"two static triggers, one moved", kStaticTrigger, kStaticTrigger, true, 1},
        {"static trigger and static collider", kStaticTrigger, kStaticCollider, false, 1},
        {"static trigger and kinematic body", kStaticTrigger, kKinematic, false, 1},
        {"static trigger and dynamic trigger", kStaticTrigger, kDynamicTrigger, false, 1},
    };
    for (const Case& c : cases) {
        BatchPairCache cache;
        PredictingBroadphase broadphase(&cache);
        btCollisionObject a, b;
        a.setUserIndex2(c.flagsA);
        b.setUserIndex2(c.flagsB);
        const btVector3 half(0.5f, 0.5f, 0.5f), at(0.3f, 0, 0);
        btBroadphaseProxy* pa = broadphase.createProxy(-half, half, 0, &a, 1, -1, nullptr);
        btBroadphaseProxy* pb = broadphase.createProxy(at - half, at + half, 0, &b, 1, -1, nullptr);
        broadphase.calculateOverlappingPairs(nullptr);
        if (c.moveA) {
            // Far enough to leave its tree volume and meet b anew.
            const btVector3 to(0.6f, 0, 0);
            broadphase.setAabb(pa, to - half, to + half, nullptr);
            broadphase.calculateOverlappingPairs(nullptr);
        }
        EXPECT_EQ(cache.getNumOverlappingPairs(), c.pairs) << c.name;
        EXPECT_TRUE(ListsMatchPairs(cache, {pa, pb})) << c.name;
        broadphase.destroyProxy(pa, nullptr);
        broadphase.destroyProxy(pb, nullptr);
        EXPECT_EQ(cache.getNumOverlappingPairs(), 0) << c.name;
    }
}

TEST(BatchPairCache, ABodyThatGainsARigidBodyFindsThePairsLeftOut) {
    BatchPairCache cache;
    PredictingBroadphase broadphase(&cache);
    btCollisionObject a, b, c;
    for (btCollisionObject* o : {&a, &b, &c}) o->setUserIndex2(kFlagTrigger);
    const btVector3 half(0.5f, 0.5f, 0.5f), at(0.3f, 0, 0), far(9, 0, 0);
    btBroadphaseProxy* pa = broadphase.createProxy(-half, half, 0, &a, 1, -1, nullptr);
    btBroadphaseProxy* pb = broadphase.createProxy(at - half, at + half, 0, &b, 1, -1, nullptr);
    btBroadphaseProxy* pc = broadphase.createProxy(far - half, far + half, 0, &c, 1, -1, nullptr);
    broadphase.calculateOverlappingPairs(nullptr);
    ASSERT_EQ(cache.getNumOverlappingPairs(), 0);
    // c overlaps nothing: it has nothing to look for, and nothing changes.
    c.setUserIndex2(kFlagHasRigidbody | kFlagKinematic | kFlagTrigger);
    broadphase.FindPairsLeftOut(pc);
    broadphase.calculateOverlappingPairs(nullptr);
    EXPECT_EQ(cache.getNumOverlappingPairs(), 0);
    a.setUserIndex2(kFlagHasRigidbody | kFlagKinematic | kFlagTrigger);
    broadphase.FindPairsLeftOut(pa);
    broadphase.calculateOverlappingPairs(nullptr);
    ASSERT_EQ(cache.getNumOverlappingPairs(), 1);
    EXPECT_TRUE(ListsMatchPairs(cache, {pa, pb, pc}));
    for (btBroadphaseProxy* p : {pa, pb, pc}) broadphase.destroyProxy(p, nullptr);
}

TEST(PredictingBroadphase, AProxyMadeInBulkIsSeenAtOnceAndPairedAsAnyOther) {
    // Past kBulk new proxies, the rest wait out of the tree until something
    // reads it. Every query sees them, every pair is found (every other one
    // is a static trigger: none between two of those), also with a body made
    // before them, and the tree they go into stays shallow though they come in
    // the order a level lists them.
    BatchPairCache cache;
    PredictingBroadphase broadphase(&cache);
    const int count = static_cast<int>(PredictingBroadphase::kBulk) + 600;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btBroadphaseProxy*> live;
    std::vector<btVector3> centers, halves;
    const btVector3 half(0.5f, 0.5f, 0.5f);
    // Made and paired before: a kinematic box over the first rows.
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setUserIndex2(kFlagHasRigidbody | kFlagKinematic);
    const btVector3 boxCenter(3, 0, 3), boxHalf(4, 0.5f, 4);
    live.push_back(broadphase.createProxy(boxCenter - boxHalf, boxCenter + boxHalf, 0, objects.back().get(), 1, -1,
                                          nullptr));
    centers.push_back(boxCenter);
    halves.push_back(boxHalf);
    broadphase.calculateOverlappingPairs(nullptr);
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<btCollisionObject>());
        if (i % 2 == 0) objects.back()->setUserIndex2(kFlagTrigger);
        const btVector3 c(static_cast<float>(i % 10) * 0.8f, 0, static_cast<float>(i / 10) * 0.8f);
        live.push_back(broadphase.createProxy(c - half, c + half, 0, objects.back().get(), 1, -1, nullptr));
        centers.push_back(c);
        halves.push_back(half);
    }
    struct Collect : btBroadphaseAabbCallback {
        std::set<const btBroadphaseProxy*> seen;
        bool process(const btBroadphaseProxy* proxy) override {
            seen.insert(proxy);
            return true;
        }
    } inBox;
    const btVector3 last = centers.back();
    broadphase.aabbTest(last - btVector3(0.1f, 0.1f, 0.1f), last + btVector3(0.1f, 0.1f, 0.1f), inBox);
    EXPECT_EQ(inBox.seen.count(live.back()), 1u) << "the last one made is in the tree for a query";
    // One destroyed before any pair update, one moved.
    broadphase.destroyProxy(live[count - 1], nullptr);
    live.erase(live.end() - 2);
    centers.erase(centers.end() - 2);
    halves.erase(halves.end() - 2);
    objects.erase(objects.end() - 2);
    broadphase.calculateOverlappingPairs(nullptr);
    EXPECT_LT(btDbvt::maxdepth(broadphase.m_sets[0].m_root), 64);

    std::set<std::pair<const btBroadphaseProxy*, const btBroadphaseProxy*>> expected, got;
    auto staticTrigger = [&](size_t k) {
        return static_cast<const btCollisionObject*>(live[k]->m_clientObject)->getUserIndex2() == kFlagTrigger;
    };
    for (size_t a = 0; a < live.size(); ++a)
        for (size_t b = a + 1; b < live.size(); ++b) {
            const btVector3 apart = (centers[a] - centers[b]).absolute(), reach = halves[a] + halves[b];
            if (apart.x() <= reach.x() && apart.z() <= reach.z() && !(staticTrigger(a) && staticTrigger(b)))
                expected.insert(std::minmax<const btBroadphaseProxy*>(live[a], live[b]));
        }
    const btBroadphasePair* all = cache.getOverlappingPairArrayPtr();
    for (int i = 0; i < cache.getNumOverlappingPairs(); ++i)
        got.insert(std::minmax<const btBroadphaseProxy*>(all[i].m_pProxy0, all[i].m_pProxy1));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(ListsMatchPairs(cache, live));
    // Untouched, they all move to the fixed set within two pair updates.
    for (int update = 0; update < 2; ++update) broadphase.calculateOverlappingPairs(nullptr);
    EXPECT_EQ(broadphase.m_sets[1].m_leaves, count);
    EXPECT_LT(btDbvt::maxdepth(broadphase.m_sets[1].m_root), 64);
    for (btBroadphaseProxy* proxy : live) broadphase.destroyProxy(proxy, nullptr);
    EXPECT_EQ(cache.getNumOverlappingPairs(), 0);
}
