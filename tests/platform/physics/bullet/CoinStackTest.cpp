// Stacks of coins with the tilted coins' contact measured by the coin contact
// generator and, switched off, by the engine's general convex test as before:
// a flat stack stands either way, and a leaning stack falls the same way
// (where the coins end up and how far they spread).
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/bullet/CoinContactAlgorithm.h"

#include "../PhysicsTestBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dr;
using namespace dr::physics_test;

namespace {

/// Tilted coin pairs measured by the generator (true) or the general test.
struct RimContact {
    explicit RimContact(bool on) { physics::CoinContactAlgorithm::SetRimContactForTests(on); }
    ~RimContact() { physics::CoinContactAlgorithm::SetRimContactForTests(true); }
    RimContact(const RimContact&) = delete;
    RimContact& operator=(const RimContact&) = delete;
};

constexpr float kLayer = 0.16f; // the test coin's height

/// `count` coins stacked on a table, each shifted by `lean` along x and
/// turned by `tilt` degrees about z from the one below (plus a little twist
/// about y, so no two lie exactly alike).
std::vector<BodyId> Stack(PhysicsWorld& w, int count, float lean, float tilt) {
    w.CreateBody(Box({0, -0.5f, 0}, {30, 1, 30}));
    std::vector<BodyId> coins;
    for (int i = 0; i < count; ++i) {
        const float fi = static_cast<float>(i);
        coins.push_back(w.CreateBody(Coin({lean * fi, 0.5f * kLayer + kLayer * fi + 0.002f * fi, 0},
                                          math::Euler(Vec3{0, 7.0f * fi, tilt * (i % 2 == 0 ? 1.0f : -1.0f)}))));
    }
    return coins;
}

void StepFor(PhysicsWorld& w, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) w.Step(kDt);
}

TEST(CoinStack, AFlatStackStandsWithEitherContact) {
    // Ten high. From about fourteen up a flat stack sways on its face
    // contacts and the solver until it topples, at the same step with either
    // contact (no pair is tilted before it goes).
    std::vector<Vec3> seen[2];
    for (const bool rim : {true, false}) {
        const RimContact contact(rim);
        PhysicsWorld w;
        const std::vector<BodyId> coins = Stack(w, 10, 0.01f, 0.3f);
        StepFor(w, 4.0f);
        const char* which = rim ? "rim contact" : "general test";
        float below = -0.5f * kLayer; // the table's top, as a coin's centre
        for (size_t i = 0; i < coins.size(); ++i) {
            const Vec3 p = PositionOf(w, coins[i]);
            seen[rim ? 0 : 1].push_back(p);
            const float fi = static_cast<float>(i);
            // Each coin on the one below (none squeezed out), the stack at
            // most a little lower than built: the contacts give a little.
            EXPECT_GT(p.y - below, 0.75f * kLayer) << which << ", coin " << i << " not on the one below";
            EXPECT_NEAR(p.y, 0.5f * kLayer + kLayer * fi, 0.01f + 0.01f * fi) << which << ", coin " << i;
            EXPECT_NEAR(p.x, 0.01f * fi, 0.06f) << which << ", coin " << i << " drifted";
            EXPECT_NEAR(p.z, 0, 0.06f) << which << ", coin " << i << " drifted";
            EXPECT_GT(AxisOf(w, coins[i]).y, 0.99f) << which << ", coin " << i << " tipped";
            below = p.y;
        }
    }
    for (size_t i = 0; i < seen[0].size(); ++i) {
        EXPECT_NEAR(seen[0][i].x, seen[1][i].x, 1e-3f) << "coin " << i;
        EXPECT_NEAR(seen[0][i].y, seen[1][i].y, 1e-3f) << "coin " << i;
        EXPECT_NEAR(seen[0][i].z, seen[1][i].z, 1e-3f) << "coin " << i;
    }
}

struct Fall {
    Vec3 centre{0, 0, 0}; ///< the coins' mean position on the table
    float reach = 0;      ///< the furthest coin from the stack's foot, across the table
    float highest = 0;
    size_t awake = 0;     ///< coins still awake at the end
};

/// A stack of twelve, each coin 0.09 further along x than the one below
/// (its top over the foot's edge) and tilted 14 degrees against the next: it
/// topples toward +x.
Fall Topple(bool rim) {
    const RimContact contact(rim);
    PhysicsWorld w;
    const std::vector<BodyId> coins = Stack(w, 12, 0.09f, 14.0f);
    StepFor(w, 6.0f);
    Fall f;
    for (BodyId id : coins) {
        const Vec3 p = PositionOf(w, id);
        const float share = 1.0f / static_cast<float>(coins.size());
        f.centre = {f.centre.x + p.x * share, f.centre.y + p.y * share, f.centre.z + p.z * share};
        f.reach = std::max(f.reach, std::sqrt(p.x * p.x + p.z * p.z));
        f.highest = std::max(f.highest, p.y);
    }
    f.awake = w.AwakeBodyCount();
    return f;
}

TEST(CoinStack, ALeaningStackFallsTheSameWayWithEitherContact) {
    const Fall rim = Topple(true), general = Topple(false);
    for (const Fall* f : {&rim, &general}) {
        const char* which = f == &rim ? "rim contact" : "general test";
        // It fell: nothing is left standing high, and it fell toward +x.
        EXPECT_LT(f->highest, 6 * kLayer) << which;
        EXPECT_GT(f->centre.x, 0.4f) << which;
        EXPECT_LT(std::abs(f->centre.z), 0.5f * f->centre.x) << which;
        EXPECT_EQ(f->awake, 0u) << which << ": still moving";
    }
    // The same fall: where it went and how far it spread agree.
    EXPECT_NEAR(rim.centre.x, general.centre.x, 0.3f * general.centre.x);
    EXPECT_NEAR(rim.centre.z, general.centre.z, 0.3f);
    EXPECT_NEAR(rim.reach, general.reach, 0.3f * general.reach);
}

} // namespace
