// Coins tilted against each other: the coin contact generator hands them to
// the general convex test unless a separating axis proves them apart. Checked
// against the engine's own convex algorithm on the same poses: every pair the
// engine finds in touch keeps its contact, and pairs apart get none.
#include "platform/physics/bullet/CoinContactAlgorithm.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <gtest/gtest.h>

#include <random>

namespace {

struct Probe {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher coinDispatcher{&configuration};
    btCollisionDispatcher stockDispatcher{&configuration};
    dr::physics::CoinContactAlgorithm::CreateFunc coins{&configuration};
    btCylinderShape shape{btVector3(0.75f, 0.06f, 0.75f)};
    btCollisionObject a, b;

    Probe() {
        dr::physics::CoinContactAlgorithm::Register(coinDispatcher, coins);
        a.setCollisionShape(&shape);
        b.setCollisionShape(&shape);
    }

    /// Deepest contact distance found for the poses (a large value: none).
    btScalar Deepest(btCollisionDispatcher& dispatcher, const btTransform& ta, const btTransform& tb) {
        a.setWorldTransform(ta);
        b.setWorldTransform(tb);
        btCollisionObjectWrapper wa(nullptr, &shape, &a, ta, -1, -1);
        btCollisionObjectWrapper wb(nullptr, &shape, &b, tb, -1, -1);
        btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        btManifoldResult result(&wa, &wb);
        btDispatcherInfo info;
        algorithm->processCollision(&wa, &wb, info, &result);
        btManifoldArray manifolds;
        algorithm->getAllContactManifolds(manifolds);
        btScalar deepest = BT_LARGE_FLOAT;
        for (int i = 0; i < manifolds.size(); ++i)
            for (int k = 0; k < manifolds[i]->getNumContacts(); ++k)
                deepest = std::min(deepest, manifolds[i]->getContactPoint(k).getDistance());
        algorithm->~btCollisionAlgorithm(); // releases its manifold
        dispatcher.freeCollisionAlgorithm(algorithm);
        return deepest;
    }
};

TEST(CoinContactTiltedTest, TiltedPairsTouchExactlyWhenTheEngineSaysTheyTouch) {
    Probe probe;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int touching = 0, apart = 0;
    for (int i = 0; i < 4000; ++i) {
        // Two coins at random tilts (at least 12 degrees apart, so neither lies
        // parallel to the other) and random offsets around touching distance.
        btQuaternion qa(btVector3(unit(random), unit(random), unit(random)).normalized(), 0.5f * unit(random));
        btQuaternion qb(btVector3(unit(random), unit(random), unit(random)).normalized(), 1.5f * unit(random));
        const btTransform ta(qa, btVector3(0, 0, 0));
        const btVector3 offset(1.6f * unit(random), 0.6f * unit(random), 1.6f * unit(random));
        const btTransform tb(qb, offset);
        if (btFabs(ta.getBasis().getColumn(1).dot(tb.getBasis().getColumn(1))) >= 0.98f) continue;
        const btScalar stock = probe.Deepest(probe.stockDispatcher, ta, tb);
        const btScalar ours = probe.Deepest(probe.coinDispatcher, ta, tb);
        if (stock < BT_LARGE_FLOAT) {
            ++touching;
            ASSERT_LT(ours, BT_LARGE_FLOAT) << "a touching pair lost its contact at pair " << i;
            EXPECT_NEAR(ours, stock, 1e-4f) << "pair " << i;
        } else {
            ++apart;
            EXPECT_EQ(ours, BT_LARGE_FLOAT) << "pair " << i;
        }
    }
    // Both kinds must be well represented for the comparison to mean anything.
    EXPECT_GT(touching, 300);
    EXPECT_GT(apart, 300);
}

} // namespace
