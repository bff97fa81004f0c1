// Coins tilted against each other: the coin contact generator measures a coin
// leaning with its rim on another's face itself and hands other poses to the
// general convex test, unless a separating axis proves them apart. Checked
// against the engine's own convex algorithm on the same poses: every pair the
// engine finds in touch keeps its contact at the same distance, and pairs
// apart get none. The contacts the generator measures itself are also held to
// the true distance of the two coins, which the engine's general solver only
// approaches.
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

#include <algorithm>
#include <cmath>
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

/// Calls `visit(ta, tb, index)` for pairs of coins at random tilts (at least
/// 12 degrees apart, so neither lies parallel to the other) and random
/// offsets around touching distance; stops early when `visit` returns false.
template <class Visit> void ForEachTiltedPair(Visit&& visit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i) {
        btQuaternion qa(btVector3(unit(random), unit(random), unit(random)).normalized(), 0.5f * unit(random));
        btQuaternion qb(btVector3(unit(random), unit(random), unit(random)).normalized(), 1.5f * unit(random));
        const btTransform ta(qa, btVector3(0, 0, 0));
        const btVector3 offset(1.6f * unit(random), 0.6f * unit(random), 1.6f * unit(random));
        const btTransform tb(qb, offset);
        if (btFabs(ta.getBasis().getColumn(1).dot(tb.getBasis().getColumn(1))) >= 0.98f) continue;
        if (!visit(ta, tb, i)) return;
    }
}

/// How far a rounded cylinder (the engine's: a core grown by its margin)
/// reaches from its centre along the unit direction n. In double, and the
/// part across the axis from the cross product: near the axis, 1 - along^2
/// in float is rounding noise, which the search below would climb.
double CylinderReach(const btCylinderShape& shape, const btTransform& t, const btVector3& n) {
    const btVector3 core = shape.getHalfExtentsWithoutMargin();
    const btVector3 axis = t.getBasis().getColumn(1);
    const double ax = axis.x(), ay = axis.y(), az = axis.z(), nx = n.x(), ny = n.y(), nz = n.z();
    const double along = ax * nx + ay * ny + az * nz;
    const double cx = ay * nz - az * ny, cy = az * nx - ax * nz, cz = ax * ny - ay * nx;
    return core.y() * std::fabs(along) + core.x() * std::sqrt(cx * cx + cy * cy + cz * cz) + shape.getMargin();
}

/// A lower bound on the signed distance of two rounded cylinders: the widest
/// gap along any direction, found by a search over a sphere of directions
/// refined around the best. Any direction's gap is a lower bound; the best
/// one is the distance itself.
double SeparationBound(const btCylinderShape& shape, const btTransform& ta, const btTransform& tb) {
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    auto gap = [&](btVector3 n) {
        n.normalize();
        const double along = double(d.x()) * n.x() + double(d.y()) * n.y() + double(d.z()) * n.z();
        return along - CylinderReach(shape, ta, n) - CylinderReach(shape, tb, n);
    };
    btVector3 best(0, 1, 0);
    double bestGap = gap(best);
    constexpr int kDirections = 4000;
    for (int i = 0; i < kDirections; ++i) { // a Fibonacci sphere
        const double y = 1 - 2 * (i + 0.5) / kDirections;
        const double r = std::sqrt(1 - y * y), phi = i * 2.399963229728653;
        const btVector3 n(btScalar(r * std::cos(phi)), btScalar(y), btScalar(r * std::sin(phi)));
        if (const double g = gap(n); g > bestGap) bestGap = g, best = n;
    }
    const btVector3 axes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
    for (double step = 0.05; step > 1e-6; step *= 0.7)
        for (bool moved = true; moved;) {
            moved = false;
            for (const btVector3& e : axes)
                for (const double sign : {-1.0, 1.0}) {
                    const btVector3 n = (best + e * btScalar(sign * step)).normalized();
                    if (const double g = gap(n); g > bestGap) bestGap = g, best = n, moved = true;
                }
        }
    return bestGap;
}

TEST(CoinContactTiltedTest, TiltedPairsTouchExactlyWhenTheEngineSaysTheyTouch) {
    Probe probe;
    ForEachTiltedPair([&](const btTransform& ta, const btTransform& tb, int i) {
        probe.Compare(ta, tb, i);
        return !HasFatalFailure();
    });
    // Both kinds must be well represented for the comparison to mean anything.
    EXPECT_GT(probe.touching, 300);
    EXPECT_GT(probe.apart, 300);
}

TEST(CoinContactTiltedTest, ALeaningCoinIsMeasuredAtItsTrueDistance) {
    // The contacts the generator measures itself (a rim on a face) against the
    // true distance of the two shapes, which the engine's general solver only
    // approaches: it stops up to a couple of millimetres short on these pairs.
    Probe probe;
    int measured = 0, engineShort = 0;
    ForEachTiltedPair([&](const btTransform& ta, const btTransform& tb, int i) {
        const btScalar stock = probe.Deepest(probe.stockDispatcher, ta, tb);
        const btScalar ours = probe.Deepest(probe.coinDispatcher, ta, tb);
        // The same number: handed to the engine (or both apart).
        if (ours == stock) return true;
        const double bound = SeparationBound(probe.shape, ta, tb);
        EXPECT_NEAR(ours, bound, 1e-4) << "pair " << i;
        ++measured;
        if (stock > bound + 2e-4) ++engineShort;
        return true;
    });
    EXPECT_GT(measured, 30);
    EXPECT_GT(engineShort, 0);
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
