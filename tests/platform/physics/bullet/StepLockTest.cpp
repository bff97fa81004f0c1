// Code called from inside a step (here the engine's contact-started callback,
// which runs in the narrow phase) may neither step the world again nor add a
// body to it: both are refused with an error, and the outer step ends as it
// would have without them.
#include "platform/physics/PhysicsWorld.h"

#include "../PhysicsTestBodies.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dr;
using namespace dr::physics_test;

namespace {

PhysicsWorld* g_reentered = nullptr;
int g_callbacks = 0;

void StepAgainFromInside(btPersistentManifold* const&) {
    ++g_callbacks;
    g_reentered->Step(kDt);
    g_reentered->CreateBody(Coin({0, 5, 0}));
}

/// Three coins dropped onto a table; the poses after `steps` steps.
std::vector<Vec3> DropCoins(PhysicsWorld& w, int steps) {
    w.CreateBody(Box({0, -0.5f, 0}, {10, 1, 10}));
    std::vector<BodyId> coins;
    for (int i = 0; i < 3; ++i)
        coins.push_back(w.CreateBody(Coin({0.3f * static_cast<float>(i), 0.3f + 0.2f * static_cast<float>(i), 0})));
    for (int i = 0; i < steps; ++i) w.Step(kDt);
    std::vector<Vec3> at;
    for (BodyId c : coins) at.push_back(PositionOf(w, c));
    return at;
}

TEST(StepLock, ACallbackInsideTheStepCannotStepTheWorldOrAddABody) {
    PhysicsWorld plain;
    const std::vector<Vec3> expected = DropCoins(plain, 60);

    PhysicsWorld w;
    ErrorCapture errors;
    g_reentered = &w;
    g_callbacks = 0;
    gContactStartedCallback = StepAgainFromInside;
    const std::vector<Vec3> got = DropCoins(w, 60);
    gContactStartedCallback = nullptr;
    g_reentered = nullptr;

    ASSERT_GT(g_callbacks, 0) << "the coins touched the table and each other";
    ASSERT_EQ(errors.lines.size(), 2u * static_cast<size_t>(g_callbacks));
    EXPECT_NE(errors.lines[0].find("Step called from inside a step rejected"), std::string::npos) << errors.lines[0];
    EXPECT_NE(errors.lines[1].find("CreateBody called from inside a step rejected"), std::string::npos)
        << errors.lines[1];
    EXPECT_EQ(w.BodyCount(), 4u);
    EXPECT_EQ(w.CheckInvariants(), std::vector<std::string>{});
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "coin " << i;

    // Outside a step both work again.
    w.Step(kDt);
    EXPECT_TRUE(w.CreateBody(Coin({0, 5, 0})));
}

} // namespace
