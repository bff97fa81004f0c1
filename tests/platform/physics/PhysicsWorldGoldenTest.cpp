// Pins the outcome of a small settling coin pile: the step at which the last
// coin falls asleep and a hash of every coin's final pose, bit for bit. Any
// change to the step that changes results (an order of pairs, a solver
// setting, a contact rule, a different engine build) fails here even when
// every behaviour test still passes; the game's replays depend on those
// results. A change made on purpose updates the two numbers and says why.
#include "platform/physics/PhysicsWorld.h"

#include "PhysicsTestBodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace dr;
using namespace dr::physics_test;

namespace {

struct PileOutcome {
    int sleepStep = -1; ///< the step after which no body was awake; -1: not within the limit
    uint64_t poseHash = 0;
    std::vector<Vec3> positions;
};

void HashFloat(uint64_t& h, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        h ^= (bits >> (8 * i)) & 0xffu;
        h *= 1099511628211ull;
    }
}

/// Twelve coins dropped in a loose, tilted column onto a table with a back
/// wall: they land on each other, slide, and come to rest in a pile.
PileOutcome SettlePile() {
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {8, 1, 8}));
    w.CreateBody(Box({0, 0.5f, -1.2f}, {8, 1, 0.4f}));
    std::vector<BodyId> coins;
    for (int i = 0; i < 12; ++i) {
        const float a = 0.7f * static_cast<float>(i);
        const Vec3 p{0.35f * std::cos(a), 0.4f + 0.3f * static_cast<float>(i), 0.35f * std::sin(a)};
        coins.push_back(w.CreateBody(Coin(p, math::Euler(Vec3{8.0f * static_cast<float>(i % 3), 25.0f * static_cast<float>(i), 0}))));
    }
    PileOutcome out;
    for (int step = 1; step <= 1500; ++step) {
        w.Step(kDt);
        if (w.AwakeBodyCount() == 0) {
            out.sleepStep = step;
            break;
        }
    }
    out.poseHash = 14695981039346656037ull;
    for (BodyId id : coins) {
        Vec3 p;
        Quat q;
        w.GetPose(id, p, q);
        out.positions.push_back(p);
        for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) HashFloat(out.poseHash, f);
    }
    return out;
}

} // namespace

TEST(PhysicsWorldGolden, SettlingCoinPileSleepsAtThePinnedStepWithThePinnedPoses) {
    const PileOutcome a = SettlePile();
    // A sound pile first: every coin lies on the table, none fell off or sank.
    for (const Vec3& p : a.positions) {
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 2.5f);
        EXPECT_LT(std::abs(p.x), 4.0f);
        EXPECT_LT(std::abs(p.z), 4.0f);
    }
    // The same world stepped again gives the same bits.
    const PileOutcome b = SettlePile();
    EXPECT_EQ(a.sleepStep, b.sleepStep);
    EXPECT_EQ(a.poseHash, b.poseHash);

    EXPECT_EQ(a.sleepStep, 148) << "the step at which the pile sleeps changed";
    EXPECT_EQ(a.poseHash, 0x5ace6f5d56078cd8ull) << "the final poses changed (hash 0x" << std::hex << a.poseHash << ")";
}
