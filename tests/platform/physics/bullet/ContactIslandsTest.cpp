// The solve runs batch by batch, so a batch must hold whole islands: a body
// solved in one batch while a body it touches is solved in another would see
// the other as a wall for the step.
#include "platform/physics/bullet/ContactIslands.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace dr::physics;

namespace {

struct Scene {
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btPersistentManifold>> contacts;
    btAlignedObjectArray<btCollisionObject*> bodies;
    btAlignedObjectArray<btPersistentManifold*> manifolds;
    btCollisionObject ground; // static: touches many bodies, links none

    btCollisionObject* Body() {
        objects.push_back(std::make_unique<btCollisionObject>());
        bodies.push_back(objects.back().get());
        return objects.back().get();
    }
    void Touch(const btCollisionObject* a, const btCollisionObject* b) {
        contacts.push_back(std::make_unique<btPersistentManifold>(a, b, 0, btScalar(0.02), btScalar(0.02)));
        manifolds.push_back(contacts.back().get());
    }
    /// An island: a chain of `size` bodies, each also resting on the ground,
    /// so it has 2 * size - 1 manifolds.
    void Island(int size) {
        btCollisionObject* previous = nullptr;
        for (int i = 0; i < size; ++i) {
            btCollisionObject* body = Body();
            Touch(body, &ground);
            if (previous) Touch(previous, body);
            previous = body;
        }
    }
};

/// Whole islands per batch, every body and manifold exactly once, and no
/// batch past the limit unless it is one island.
::testing::AssertionResult BatchesHoldWholeIslands(Scene& scene, ContactIslands& islands, int limit) {
    std::map<const btCollisionObject*, int> batchOf;
    std::set<const btPersistentManifold*> seen;
    const std::vector<ContactIslands::Batch>& batches = islands.Batches();
    int bodies = 0, manifolds = 0;
    for (size_t b = 0; b < batches.size(); ++b) {
        const ContactIslands::Batch& batch = batches[b];
        if (batch.firstBody != bodies || batch.firstManifold != manifolds)
            return ::testing::AssertionFailure() << "batch " << b << " does not follow the one before";
        for (int i = 0; i < batch.bodyCount; ++i)
            if (!batchOf.emplace(islands.Bodies()[batch.firstBody + i], static_cast<int>(b)).second)
                return ::testing::AssertionFailure() << "a body is in two batches";
        bodies += batch.bodyCount;
        manifolds += batch.manifoldCount;
    }
    if (bodies != scene.bodies.size() || manifolds != scene.manifolds.size())
        return ::testing::AssertionFailure() << bodies << " bodies and " << manifolds << " manifolds in batches, "
                                             << scene.bodies.size() << " and " << scene.manifolds.size() << " given";
    for (size_t b = 0; b < batches.size(); ++b) {
        const ContactIslands::Batch& batch = batches[b];
        for (int k = 0; k < batch.manifoldCount; ++k) {
            const btPersistentManifold* m = islands.Manifolds()[batch.firstManifold + k];
            if (!seen.insert(m).second) return ::testing::AssertionFailure() << "a manifold is in two batches";
            for (const btCollisionObject* body : {m->getBody0(), m->getBody1()}) {
                if (body == &scene.ground) continue;
                if (batchOf.at(body) != static_cast<int>(b))
                    return ::testing::AssertionFailure() << "a manifold is solved apart from its body";
            }
        }
        if (batch.manifoldCount > limit) {
            // Only one island: its bodies are all linked through its manifolds.
            std::map<const btCollisionObject*, const btCollisionObject*> parent;
            auto find = [&](const btCollisionObject* x) {
                while (parent[x] != x) x = parent[x];
                return x;
            };
            for (int i = 0; i < batch.bodyCount; ++i) {
                const btCollisionObject* body = islands.Bodies()[batch.firstBody + i];
                parent[body] = body;
            }
            for (int k = 0; k < batch.manifoldCount; ++k) {
                const btPersistentManifold* m = islands.Manifolds()[batch.firstManifold + k];
                if (m->getBody0() == &scene.ground || m->getBody1() == &scene.ground) continue;
                parent[find(m->getBody0())] = find(m->getBody1());
            }
            std::set<const btCollisionObject*> roots;
            for (auto& [body, p] : parent) roots.insert(find(body));
            if (roots.size() != 1)
                return ::testing::AssertionFailure()
                       << "batch " << b << " holds " << batch.manifoldCount << " manifolds (limit " << limit << ") in "
                       << roots.size() << " islands";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ContactIslands, BatchesCloseBeforeAnIslandThatWouldOverfillThem) {
    // Islands of 99, 99, 299 and 9 manifolds against a limit of 128: the
    // first two may not share a batch, the large one stands alone.
    Scene scene;
    for (int size : {50, 50, 150, 5}) scene.Island(size);
    ContactIslands islands;
    islands.Build(scene.bodies, scene.manifolds, 128);
    EXPECT_TRUE(BatchesHoldWholeIslands(scene, islands, 128));
    std::vector<int> sizes;
    for (const ContactIslands::Batch& b : islands.Batches()) sizes.push_back(b.manifoldCount);
    EXPECT_EQ(sizes, (std::vector<int>{99, 99, 299, 9}));
}

TEST(ContactIslands, RandomContactsKeepIslandsWhole) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        Scene scene;
        std::uniform_int_distribution<int> count(1, 120);
        const int n = count(rng);
        for (int i = 0; i < n; ++i) scene.Body();
        std::uniform_int_distribution<int> pick(0, n - 1);
        const int links = count(rng);
        for (int k = 0; k < links; ++k) {
            btCollisionObject* a = scene.bodies[pick(rng)];
            if (k % 3 == 0)
                scene.Touch(&scene.ground, a); // either side may be the static one
            else
                scene.Touch(a, scene.bodies[pick(rng)]);
        }
        for (int limit : {1, 8, 128}) {
            ContactIslands islands;
            islands.Build(scene.bodies, scene.manifolds, limit);
            EXPECT_TRUE(BatchesHoldWholeIslands(scene, islands, limit)) << "round " << round << ", limit " << limit;
        }
    }
}
