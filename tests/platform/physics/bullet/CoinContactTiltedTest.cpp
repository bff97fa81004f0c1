// Coins tilted against each other: the coin contact generator measures a coin
// leaning with its rim on another's face, and rims meeting rims, faces' edges
// or sides, itself; the few poses it does not settle go to the general convex
// test, and a separating axis proves the pairs apart that are. Checked against
// the engine's own convex algorithm on the same poses: every pair the engine
// finds in touch keeps a contact, with the same normal and distance within
// the engine's own tolerance, and pairs apart get none. The contacts the
// generator measures itself are also held to the true distance of the two
// coins, which the engine's general solver only approaches.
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

/// The half extents of the coins the sweeps use: a wide thin test coin and
/// the game's small coin (thicker for its size, so more of its side shows
/// between the rims).
const btVector3 kTestCoin(0.75f, 0.06f, 0.75f), kGameCoin(0.5f, 0.1f, 0.5f);

struct Probe {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher coinDispatcher{&configuration};
    btCollisionDispatcher stockDispatcher{&configuration};
    dr::physics::CoinContactAlgorithm::CreateFunc coins{&configuration};
    btCylinderShape shape;
    btCollisionShape* shapeA = &shape;
    btCollisionObject a, b;

    explicit Probe(btCollisionShape* first = nullptr, const btVector3& coin = kTestCoin) : shape(coin) {
        dr::physics::CoinContactAlgorithm::Register(coinDispatcher, coins);
        if (first) shapeA = first;
        a.setCollisionShape(shapeA);
        b.setCollisionShape(&shape);
    }

    /// The deepest contact found for the poses: its distance (a large value:
    /// none) and its normal (the engine's, on b pointing at a).
    struct Found {
        btScalar distance = BT_LARGE_FLOAT;
        btVector3 normal{0, 0, 0};
    };

    btScalar Deepest(btCollisionDispatcher& dispatcher, const btTransform& ta, const btTransform& tb) {
        return DeepestContact(dispatcher, ta, tb).distance;
    }

    Found DeepestContact(btCollisionDispatcher& dispatcher, const btTransform& ta, const btTransform& tb) {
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
        Found deepest;
        for (int i = 0; i < manifolds.size(); ++i)
            for (int k = 0; k < manifolds[i]->getNumContacts(); ++k) {
                const btManifoldPoint& pt = manifolds[i]->getContactPoint(k);
                if (pt.getDistance() < deepest.distance) deepest = {pt.getDistance(), pt.m_normalWorldOnB};
            }
        algorithm->~btCollisionAlgorithm(); // releases its manifold
        dispatcher.freeCollisionAlgorithm(algorithm);
        return deepest;
    }

    int touching = 0, apart = 0;

    /// Our contact against the engine's for one pose pair. A pair the engine
    /// finds in touch keeps a contact; where we hand the pair on it is the
    /// engine's own, where we measure it, the engine's general solver stops
    /// short of it by up to 6 mm in these sweeps (it never finds the coins
    /// deeper in), along nearly the same normal. A pair apart gets none,
    /// unless it is within that tolerance of the contact reach.
    void Compare(const btTransform& ta, const btTransform& tb, int pair) {
        const Found stock = DeepestContact(stockDispatcher, ta, tb);
        const Found ours = DeepestContact(coinDispatcher, ta, tb);
        if (stock.distance < BT_LARGE_FLOAT) {
            ++touching;
            ASSERT_LT(ours.distance, BT_LARGE_FLOAT) << "a touching pair lost its contact at pair " << pair;
            EXPECT_GE(ours.distance, stock.distance - 7e-3f) << "pair " << pair;
            EXPECT_LE(ours.distance, stock.distance + 5e-4f) << "pair " << pair;
            // Shallow contacts (what a heap is made of) along the engine's
            // normal; in deep ones the engine's normal wanders with its error.
            if (ours.distance > -0.01f) {
                EXPECT_GT(ours.normal.dot(stock.normal), 0.98f) << "pair " << pair;
            }
        } else {
            ++apart;
            // How far apart a pair keeps a contact: the engine's threshold.
            const btScalar reach = shape.getContactBreakingThreshold(gContactBreakingThreshold);
            if (ours.distance < BT_LARGE_FLOAT) {
                EXPECT_GT(ours.distance, reach - 7e-3f) << "pair " << pair << " found touching far inside the reach";
            }
        }
    }
};

/// Calls `visit(ta, tb, index)` for pairs of coins at random tilts (at least
/// 12 degrees apart, so neither lies parallel to the other) and random
/// offsets around touching distance; stops early when `visit` returns false.
template <class Visit> void ForEachTiltedPair(Visit&& visit, const btVector3& coin = kTestCoin) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float scale = coin.x() / kTestCoin.x();
    for (int i = 0; i < 4000; ++i) {
        btQuaternion qa(btVector3(unit(random), unit(random), unit(random)).normalized(), 0.5f * unit(random));
        btQuaternion qb(btVector3(unit(random), unit(random), unit(random)).normalized(), 1.5f * unit(random));
        const btTransform ta(qa, btVector3(0, 0, 0));
        const btVector3 offset = btVector3(1.6f * unit(random), 0.6f * unit(random), 1.6f * unit(random)) * scale;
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

/// The gap of two rounded cylinders along the unit direction n, from a toward b.
double GapAlong(const btCylinderShape& shape, const btTransform& ta, const btTransform& tb, const btVector3& n) {
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    const double along = double(d.x()) * n.x() + double(d.y()) * n.y() + double(d.z()) * n.z();
    return along - CylinderReach(shape, ta, n) - CylinderReach(shape, tb, n);
}

/// The gap along a contact normal given in float: one within rounding of a
/// coin's axis is that axis (a face), where the float's few 1e-8 across the
/// axis would otherwise count as a step onto the rim.
double GapAlongNormal(const btCylinderShape& shape, const btTransform& ta, const btTransform& tb, btVector3 n) {
    for (const btTransform* t : {&ta, &tb}) {
        const btVector3 axis = t->getBasis().getColumn(1);
        if (btFabs(axis.dot(n)) > 1 - 1e-6f) n = axis * (axis.dot(n) > 0 ? 1.0f : -1.0f);
    }
    return GapAlong(shape, ta, tb, n);
}

/// A lower bound on the signed distance of two rounded cylinders: the widest
/// gap along any direction, found by a search over a sphere of directions
/// refined around the best. Any direction's gap is a lower bound; the best
/// one is the distance itself.
double SeparationBound(const btCylinderShape& shape, const btTransform& ta, const btTransform& tb,
                       btVector3* direction = nullptr) {
    auto gap = [&](btVector3 n) { return GapAlong(shape, ta, tb, n.normalized()); };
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
    if (direction) *direction = best;
    return bestGap;
}

TEST(CoinContactTiltedTest, TiltedPairsTouchWhenTheEngineSaysTheyTouch) {
    for (const btVector3& coin : {kTestCoin, kGameCoin}) {
        SCOPED_TRACE(coin.x());
        Probe probe(nullptr, coin);
        ForEachTiltedPair(
            [&](const btTransform& ta, const btTransform& tb, int i) {
                probe.Compare(ta, tb, i);
                return !HasFatalFailure();
            },
            coin);
        // Both kinds must be well represented for the comparison to mean anything.
        EXPECT_GT(probe.touching, 300);
        EXPECT_GT(probe.apart, 300);
    }
}

TEST(CoinContactTiltedTest, TiltedCoinsAreMeasuredAtTheirTrueDistance) {
    // The contacts the generator measures itself (a rim on a face, rims on
    // rims, a rim on a side) against the true distance of the two shapes,
    // which the engine's general solver only approaches: it stops up to a few
    // millimetres short on these pairs. Ours is the gap along its own normal
    // (so never more than the true distance) and no less than the best gap a
    // search over all directions finds (so the true distance).
    for (const btVector3& coin : {kTestCoin, kGameCoin}) {
        SCOPED_TRACE(coin.x());
        Probe probe(nullptr, coin);
        int measured = 0, engineShort = 0;
        ForEachTiltedPair(
            [&](const btTransform& ta, const btTransform& tb, int i) {
                const Probe::Found stock = probe.DeepestContact(probe.stockDispatcher, ta, tb);
                const Probe::Found ours = probe.DeepestContact(probe.coinDispatcher, ta, tb);
                // The same number: handed to the engine (or both apart).
                if (ours.distance == stock.distance) return true;
                EXPECT_NEAR(ours.distance, GapAlongNormal(probe.shape, ta, tb, -ours.normal), 2e-5) << "pair " << i;
                EXPECT_GT(ours.distance, SeparationBound(probe.shape, ta, tb) - 1e-4) << "pair " << i;
                ++measured;
                if (stock.distance > ours.distance + 2e-4f) ++engineShort;
                return true;
            },
            coin);
        EXPECT_GT(measured, 100);
        EXPECT_GT(engineShort, 0);
    }
}

/// Turns the rim-on-rim contact off for as long as it lives.
struct GeneralForTiltedPairs {
    GeneralForTiltedPairs() { dr::physics::CoinContactAlgorithm::SetRimContactForTests(false); }
    ~GeneralForTiltedPairs() { dr::physics::CoinContactAlgorithm::SetRimContactForTests(true); }
    GeneralForTiltedPairs(const GeneralForTiltedPairs&) = delete;
    GeneralForTiltedPairs& operator=(const GeneralForTiltedPairs&) = delete;
};

TEST(CoinContactTiltedTest, PosesTheGeneralSolverUsedToTakeAgreeWithIt) {
    // The poses of a heap that a rim's lowest point over a face does not
    // cover. Each pair is placed along a direction, as far out as makes the
    // two coins overlap by the given depth; the engine's general solver must
    // find them in touch, with the rim contact off it is what measures them,
    // and with it on we find the true depth along the engine's normal.
    struct Case {
        const char* name;
        btQuaternion qa, qb;
        btVector3 towardB;
        double depth;
    };
    const btQuaternion flat = btQuaternion::getIdentity();
    const btQuaternion outward(btVector3(0, 0, 1), 1.05f), crossing(btVector3(1, 0, 0), 1.2f),
        twoWays(btVector3(1, 0, 1).normalized(), 1.0f);
    const Case cases[] = {
        {"rim on rim, the upper coin leaning outward", flat, outward, btVector3(1, 0.5f, 0), 0.002},
        {"rim on rim, sunk in", flat, outward, btVector3(1, 0.5f, 0), 0.012},
        {"rims crossing at an angle", flat, crossing, btVector3(1, 0.25f, 0.6f), 0.002},
        {"rims crossing, sunk in", flat, crossing, btVector3(1, 0.25f, 0.6f), 0.012},
        {"a rim just past the edge of a face, sunk in", flat, btQuaternion(btVector3(0, 0, 1), 0.6f),
         btVector3(1, 0.4f, 0), 0.012},
        {"a coin tilted two ways, rim on rim", flat, twoWays, btVector3(1, 0.3f, 0.3f), 0.002},
        {"a coin tilted two ways, sunk in", flat, twoWays, btVector3(1, 0.3f, 0.3f), 0.012},
        {"two upright coins crossing side on side", btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI),
         btQuaternion(btVector3(1, 0, 0), SIMD_HALF_PI), btVector3(0, 1, 0), 0.002},
    };
    Probe probe;
    for (const Case& c : cases) {
        const btTransform ta(c.qa, btVector3(0, 0, 0));
        const btVector3 toward = c.towardB.normalized();
        double lo = 0, hi = 3;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            const btTransform tb(c.qb, toward * btScalar(mid));
            (SeparationBound(probe.shape, ta, tb) < -c.depth ? lo : hi) = mid;
        }
        const btTransform tb(c.qb, toward * btScalar(hi));
        btVector3 trueNormal;
        const double trueDistance = SeparationBound(probe.shape, ta, tb, &trueNormal);

        const Probe::Found stock = probe.DeepestContact(probe.stockDispatcher, ta, tb);
        ASSERT_LT(stock.distance, BT_LARGE_FLOAT) << c.name << ": the engine finds them apart";
        {
            const GeneralForTiltedPairs general;
            EXPECT_EQ(probe.Deepest(probe.coinDispatcher, ta, tb), stock.distance)
                << c.name << ": not a pose the general solver took";
        }
        const Probe::Found ours = probe.DeepestContact(probe.coinDispatcher, ta, tb);
        EXPECT_NEAR(ours.distance, trueDistance, 1e-4) << c.name;
        // The engine stops short by up to about 4 mm in these poses, never deeper.
        EXPECT_LE(ours.distance, stock.distance + 1e-4) << c.name;
        EXPECT_GT(ours.distance, stock.distance - 4e-3) << c.name;
        EXPECT_GT(ours.normal.dot(stock.normal), 0.98f) << c.name;
        EXPECT_GT(-ours.normal.dot(trueNormal), 0.9999f) << c.name;
    }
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

