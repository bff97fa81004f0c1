// The fast-body sweep skips the convex cast for shapes its sphere cannot come
// near. That pre-test must never skip a shape the cast would hit, or a fast
// coin would pass through it; checked against the engine's convex cast on
// random paths past boxes and coins in random poses.
#include "platform/physics/bullet/FastBodySweeps.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

using dr::physics::FastBodySweeps;

namespace {

constexpr btScalar kSlack = btScalar(0.004);

/// Whether the engine's convex cast of the sphere from `from` to `to` hits
/// the object.
bool CastHits(const btCollisionObject& object, btScalar radius, const btVector3& from, const btVector3& to) {
    const btSphereShape sphere(radius);
    btCollisionWorld::ClosestConvexResultCallback result(from, to);
    const btTransform a(btQuaternion::getIdentity(), from);
    const btTransform b(btQuaternion::getIdentity(), to);
    btCollisionWorld::objectQuerySingle(&sphere, a, b, const_cast<btCollisionObject*>(&object),
                                        object.getCollisionShape(), object.getWorldTransform(), result, 0);
    return result.hasHit();
}

btCollisionObject Placed(btCollisionShape* shape, const btTransform& pose) {
    btCollisionObject object;
    object.setCollisionShape(shape);
    object.setWorldTransform(pose);
    return object;
}

struct Case {
    const char* what;
    btVector3 from, to;
    bool mayReach;
};

} // namespace

TEST(FastBodySweepsTest, RulesOutOnlyPathsThatPassTheShape) {
    // A coin of radius 0.6 and half height 0.1 lying flat at the origin, and
    // a sphere of radius 0.09.
    btCylinderShape coin(btVector3(0.6f, 0.1f, 0.6f));
    const btCollisionObject flat = Placed(&coin, btTransform::getIdentity());
    const Case cases[] = {
        {"above the face, sliding along it", {-1, 0.2f, 0}, {1, 0.2f, 0}, false},
        {"grazing the face within the slack", {-1, 0.192f, 0}, {1, 0.192f, 0}, true},
        {"down through the face", {0, 0.5f, 0}, {0, 0.15f, 0}, true},
        {"beside the rim, crossing the slab", {0.8f, 0.5f, 0}, {0.8f, -0.5f, 0}, false},
        {"past the rim, closest in mid-path", {1, 0, -1}, {-1, 0, -0.75f}, false},
        {"into the rim", {1, 0, 0}, {0.65f, 0, 0}, true},
        {"not moving, touching the rim", {0.69f, 0, 0}, {0.69f, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FastBodySweeps::MayReach(flat, c.from, c.to, 0.09f, kSlack), c.mayReach) << c.what;

    btBoxShape box(btVector3(1, 0.5f, 2));
    const btCollisionObject turned =
        Placed(&box, btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(5, 0, 0)));
    // Turned a quarter round, the box reaches 2 along x and 1 along z.
    const Case boxCases[] = {
        {"beside the long side", {3.5f, 0, -2}, {6.5f, 0, -2}, false},
        {"along the long side, within reach", {3.5f, 0, -1.05f}, {6.5f, 0, -1.05f}, true},
        {"up to the end", {2.5f, 0, 0}, {2.95f, 0, 0}, true},
        {"short of the end", {2.5f, 0, 0}, {2.8f, 0, 0}, false},
    };
    for (const Case& c : boxCases)
        EXPECT_EQ(FastBodySweeps::MayReach(turned, c.from, c.to, 0.09f, kSlack), c.mayReach) << c.what;
}

TEST(FastBodySweepsTest, NeverRulesOutAPathTheConvexCastHits) {
    std::mt19937 random(5);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto point = [&](float reach) {
        return btVector3(uniform(-reach, reach), uniform(-reach, reach), uniform(-reach, reach));
    };
    int hits = 0, ruledOut = 0;
    constexpr int kTrials = 4000;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::unique_ptr<btCollisionShape> shape;
        if (trial % 2 == 0) {
            const float radius = uniform(0.2f, 1);
            shape = std::make_unique<btCylinderShape>(btVector3(radius, uniform(0.03f, 0.4f), radius));
        } else {
            shape = std::make_unique<btBoxShape>(btVector3(uniform(0.05f, 2), uniform(0.05f, 1), uniform(0.05f, 2)));
        }
        btQuaternion turn(point(1).normalized(), uniform(0, SIMD_2_PI));
        const btCollisionObject object = Placed(shape.get(), btTransform(turn, point(0.5f)));
        const btScalar radius = uniform(0.02f, 0.2f);
        // Paths near the shape, a third of them aimed at it: most cross its
        // bounds, many touch it.
        const btVector3 from = point(2.5f);
        const btVector3 to = trial % 3 == 0 ? point(0.6f) : from + point(1.5f);
        const bool hit = CastHits(object, radius, from, to);
        const bool mayReach = FastBodySweeps::MayReach(object, from, to, radius, kSlack);
        hits += hit;
        ruledOut += !mayReach;
        ASSERT_TRUE(mayReach || !hit) << "trial " << trial << ": the cast hits a shape the pre-test ruled out";
    }
    // The pre-test does its work: it rules out a good share of the paths, and
    // the cases include plenty of hits.
    EXPECT_GT(ruledOut, kTrials / 4);
    EXPECT_GT(hits, kTrials / 10);
}
