#include "platform/physics/PhysicsWorld.h"

#include "PhysicsTestBodies.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace dr;
using namespace dr::physics_test;

// --- coin contacts -----------------------------------------------------------------------
// Coin on coin and coin on box get their contacts from a dedicated generator
// (flat stacks, rims side by side, a coin lying or standing on a box face).
// These pin the poses it produces: the wrong height, a flipped normal or a lost
// point shows up as a coin sinking, tipping, jumping or passing through.

TEST(PhysicsWorldCoinContacts, FlatStacksRestAtTheirHeightWithoutTipping) {
    struct Case {
        const char* name;
        float lowerRadius, upperRadius;
        float upperOffsetX; // across the lower coin: the faces overlap in a lens
        int layers;         // coins of upperRadius on top of the lower one
    } cases[] = {
        {"two equal coins centred", 0.5f, 0.5f, 0, 1},
        {"upper coin shifted by a third", 0.5f, 0.5f, 0.35f, 1},
        {"small coin on a large one", 0.5f, 0.3f, 0.1f, 1},
        {"large coin on a small one", 0.3f, 0.5f, 0, 1},
        {"four coins high", 0.5f, 0.5f, 0, 3},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
        const BodyId lower = w.CreateBody(CoinOfRadius({0, 0.085f, 0}, c.lowerRadius));
        std::vector<BodyId> upper;
        for (int i = 1; i <= c.layers; ++i)
            upper.push_back(w.CreateBody(
                CoinOfRadius({c.upperOffsetX, 0.085f + 0.165f * static_cast<float>(i), 0}, c.upperRadius)));
        EXPECT_TRUE(SettleAll(w)) << c.name << ": still moving after 10 s";
        EXPECT_NEAR(PositionOf(w, lower).y, 0.08f, 0.01f) << c.name;
        for (size_t i = 0; i < upper.size(); ++i) {
            const Vec3 p = PositionOf(w, upper[i]);
            EXPECT_NEAR(p.y, 0.08f + 0.16f * static_cast<float>(i + 1), 0.01f) << c.name << ", coin " << i + 1;
            EXPECT_NEAR(p.x, c.upperOffsetX, 0.05f) << c.name << ", coin " << i + 1 << " slid";
            EXPECT_NEAR(p.z, 0, 0.05f) << c.name << ", coin " << i + 1 << " slid";
            EXPECT_GT(AxisOf(w, upper[i]).y, 0.999f) << c.name << ", coin " << i + 1 << " tipped";
        }
    }
}

TEST(PhysicsWorldCoinContacts, CoinStandingOnItsRimStaysUpOnTheTable) {
    // Upright coins (axis along x and along z) on the table: the rim is a
    // line contact, so they neither sink, nor roll off, nor fall over.
    const Quat poses[] = {math::Euler(90, 0, 0), math::Euler(0, 0, 90), math::Euler(90, 35, 0)};
    for (const Quat& pose : poses) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
        const BodyId coin = w.CreateBody(Coin({0, 0.505f, 0}, pose));
        const Vec3 axisBefore = pose * Vec3{0, 1, 0};
        EXPECT_TRUE(SettleAll(w)) << math::ToLogString(axisBefore);
        const Vec3 p = PositionOf(w, coin);
        EXPECT_NEAR(p.y, 0.5f, 0.01f) << math::ToLogString(axisBefore);
        EXPECT_LT(std::abs(p.x) + std::abs(p.z), 0.05f) << math::ToLogString(axisBefore);
        EXPECT_LT(std::abs(AxisOf(w, coin).y), 0.01f) << "fell over: " << math::ToLogString(AxisOf(w, coin));
    }
}

TEST(PhysicsWorldCoinContacts, SlidingCoinStopsAtARimOrAWallWithoutPassingIn) {
    // A flat coin slides at 8 u/s into the rim of a resting coin or into a wall
    // box. Discrete steps let it reach in by at most one step's travel (0.16);
    // the contact must push it back out and keep it out.
    struct Case {
        const char* name;
        bool wall;
    } cases[] = {{"coin against a resting coin", false}, {"coin against a wall", true}};
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
        const BodyId target = c.wall ? w.CreateBody(Box({3, 1, 0}, {2, 2, 4})) // face at x = 2
                                     : w.CreateBody(Coin({2, 0.08f, 0}));
        const BodyId coin = w.CreateBody(Coin({c.wall ? 0.0f : -1.0f, 0.08f, 0}));
        // How far the moving coin reaches into the other body (negative: apart).
        auto reach = [&] {
            const float x = PositionOf(w, coin).x;
            return c.wall ? x - 1.5f : x + 1.0f - PositionOf(w, target).x;
        };
        for (int i = 0; i < 10; ++i) w.Step(kDt);
        w.SetVelocity(coin, {8, 0, 0});
        float deepest = -1e9f;
        for (int i = 0; i < 100; ++i) {
            w.Step(kDt);
            deepest = std::max(deepest, reach());
            EXPECT_NEAR(PositionOf(w, coin).y, 0.08f, 0.02f) << c.name << ": lifted or sank at step " << i;
        }
        EXPECT_GT(deepest, -0.05f) << c.name << ": never got there";
        EXPECT_LT(deepest, 0.16f) << c.name;
        EXPECT_LT(reach(), 0.01f) << c.name << ": left inside";
        EXPECT_GT(AxisOf(w, coin).y, 0.99f) << c.name << ": tipped";
        if (!c.wall) {
            EXPECT_GT(PositionOf(w, target).x, 2.2f) << "the struck coin was pushed on";
        }
    }
}
