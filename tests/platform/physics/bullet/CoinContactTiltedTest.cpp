// Coins tilted against each other: the coin contact generator measures a coin
// leaning with its rim on another's face itself and hands other poses to the
// general convex test, unless a separating axis proves them apart. Checked
// against the engine's own convex algorithm on the same poses: every pair the
// engine finds in touch keeps its contact at the same distance, and pairs
// apart get none.
#include "platform/physics/bullet/CoinContactAlgorithm.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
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
    btCollisionShape* shapeA = &shape;
    btCollisionObject a, b;

    explicit Probe(btCollisionShape* first = nullptr) {
        dr::physics::CoinContactAlgorithm::Register(coinDispatcher, coins);
        if (first) shapeA = first;
        a.setCollisionShape(shapeA);
        b.setCollisionShape(&shape);
    }

    /// Deepest contact distance found for the poses (a large value: none).
    btScalar Deepest(btCollisionDispatcher& dispatcher, const btTransform& ta, const btTransform& tb) {
        a.setWorldTransform(ta);
        b.setWorldTransform(tb);
        btCollisionObjectWrapper wa(nullptr, shapeA, &a, ta, -1, -1);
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

    int touching = 0, apart = 0;

    /// Our contact against the engine's for one pose pair: a pair the engine
    /// finds in touch keeps its contact at the same distance (a coin leaning
    /// on a face is measured exactly; the general solver stops within its
    /// own tolerance of that), a pair apart gets none.
    void Compare(const btTransform& ta, const btTransform& tb, int pair) {
        const btScalar stock = Deepest(stockDispatcher, ta, tb);
        const btScalar ours = Deepest(coinDispatcher, ta, tb);
        if (stock < BT_LARGE_FLOAT) {
            ++touching;
            ASSERT_LT(ours, BT_LARGE_FLOAT) << "a touching pair lost its contact at pair " << pair;
            EXPECT_NEAR(ours, stock, 5e-4f) << "pair " << pair;
        } else {
            ++apart;
            EXPECT_EQ(ours, BT_LARGE_FLOAT) << "pair " << pair;
        }
    }
};

TEST(CoinContactTiltedTest, TiltedPairsTouchExactlyWhenTheEngineSaysTheyTouch) {
    Probe probe;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i) {
        // Two coins at random tilts (at least 12 degrees apart, so neither lies
        // parallel to the other) and random offsets around touching distance.
        btQuaternion qa(btVector3(unit(random), unit(random), unit(random)).normalized(), 0.5f * unit(random));
        btQuaternion qb(btVector3(unit(random), unit(random), unit(random)).normalized(), 1.5f * unit(random));
        const btTransform ta(qa, btVector3(0, 0, 0));
        const btVector3 offset(1.6f * unit(random), 0.6f * unit(random), 1.6f * unit(random));
        const btTransform tb(qb, offset);
        if (btFabs(ta.getBasis().getColumn(1).dot(tb.getBasis().getColumn(1))) >= 0.98f) continue;
        probe.Compare(ta, tb, i);
        if (HasFatalFailure()) return;
    }
    // Both kinds must be well represented for the comparison to mean anything.
    EXPECT_GT(probe.touching, 300);
    EXPECT_GT(probe.apart, 300);
}

TEST(CoinContactTiltedTest, LeaningCoinsOnABoxTouchAsTheEngineSays) {
    // A coin leaning at every angle on a box's top, over its middle and over
    // its edges, in touch, apart, and sunk in.
    btBoxShape box(btVector3(3.0f, 0.5f, 2.0f));
    Probe probe(&box);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 3000; ++i) {
        const btQuaternion qb(btVector3(unit(random), unit(random), unit(random)).normalized(), 1.5f * unit(random));
        const btTransform tb(qb, btVector3(3.6f * unit(random), 0.5f + 0.8f * unit(random) + 0.4f, 2.6f * unit(random)));
        // Leaning against each of the box's faces: flat or on the rim
        // against any of them are the other cases.
        const btVector3 axis = tb.getBasis().getColumn(1).absolute();
        if (axis[axis.maxAxis()] >= 0.98f || axis[axis.minAxis()] <= 0.05f) continue;
        probe.Compare(btTransform::getIdentity(), tb, i);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(probe.touching, 300);
    EXPECT_GT(probe.apart, 300);
}

} // namespace
