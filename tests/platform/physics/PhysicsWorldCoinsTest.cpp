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

// --- coins -------------------------------------------------------------------------------

TEST(PhysicsWorldCoins, DroppedCoinComesToRestAndSleeps) {
    const Quat tilts[] = {Quat{1, 0, 0, 0}, math::Euler(25, 0, 10), math::Euler(80, 30, 0)};
    for (const Quat& tilt : tilts) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
        const BodyId coin = w.CreateBody(Coin({0, 1, 0}, tilt));
        int steps = 0;
        while (!w.IsSleeping(coin) && steps < 500) {
            w.Step(kDt);
            ++steps;
        }
        EXPECT_TRUE(w.IsSleeping(coin)) << "still awake after 10 s";
        Vec3 p;
        Quat q;
        w.GetPose(coin, p, q);
        EXPECT_NEAR(p.y, 0.08f, 0.03f) << "lying flat on the table";
        EXPECT_LT(std::abs(p.x) + std::abs(p.z), 3.0f);
        // Asleep means still: more steps leave it exactly where it is.
        for (int i = 0; i < 50; ++i) w.Step(kDt);
        EXPECT_EQ(PositionOf(w, coin), p);
        EXPECT_EQ(w.AwakeBodyCount(), 0u);
    }
}

TEST(PhysicsWorldCoins, FastCoinDoesNotTunnelThroughTheTable) {
    const Quat poses[] = {Quat{1, 0, 0, 0}, math::Euler(90, 0, 0), math::Euler(40, 20, 0)};
    const Vec3 velocities[] = {{0, -150, 0}, {30, -150, 10}};
    for (const Quat& pose : poses) {
        for (const Vec3& v : velocities) {
            PhysicsWorld w;
            w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
            const BodyId coin = w.CreateBody(Coin({0, 8, 0}, pose));
            w.SetVelocity(coin, v);
            for (int i = 0; i < 50; ++i) w.Step(kDt);
            EXPECT_GT(PositionOf(w, coin).y, -0.02f) << "velocity " << math::ToLogString(v);
        }
    }
}

TEST(PhysicsWorldCoins, FastCoinDoesNotPassThroughAThinPlate) {
    // A coin thrown onto the pile meets coins as thin as itself. Falling
    // edge-first or tilted, one step takes it further than the plate is
    // thick though not further than its own width: it must still be swept.
    const Quat poses[] = {math::Euler(90, 0, 0), math::Euler(60, 0, 0), math::Euler(40, 20, 0)};
    for (const Quat& pose : poses) {
        for (const float speed : {12.0f, 24.0f}) {
            PhysicsWorld w;
            w.CreateBody(Box({0, 0, 0}, {6, 0.16f, 6}));
            const BodyId coin = w.CreateBody(Coin({0, 2, 0}, pose));
            w.SetVelocity(coin, {0, -speed, 0});
            for (int i = 0; i < 40; ++i) w.Step(kDt);
            EXPECT_GT(PositionOf(w, coin).y, 0.0f) << "speed " << speed;
        }
    }
}

TEST(PhysicsWorldCoins, SleepingCoinWakesWhenItsSupportGoes) {
    // The coin sleeps on a sleeping crate; the crate goes away in each of the
    // ways a game can make it go. The coin must not stay hanging in the air.
    struct Case {
        const char* name;
        bool dynamicCrate;
        void (*remove)(PhysicsWorld&, BodyId crate);
    };
    const Case cases[] = {
        {"destroyed", true, [](PhysicsWorld& w, BodyId crate) { w.Destroy(crate); }},
        {"disabled", true, [](PhysicsWorld& w, BodyId crate) { w.SetEnabled(crate, false); }},
        {"teleported away", true,
         [](PhysicsWorld& w, BodyId crate) {
             w.SetPose(crate, {30, 0.5f, 0}, Quat{1, 0, 0, 0});
         }},
        {"static collider moved away", false,
         [](PhysicsWorld& w, BodyId crate) {
             w.SetPose(crate, {30, 0.5f, 0}, Quat{1, 0, 0, 0});
         }},
        {"shrunk to a sliver", false,
         [](PhysicsWorld& w, BodyId crate) {
             ShapeDesc sliver;
             sliver.size = {0.2f, 1, 0.2f};
             w.SetShape(crate, sliver);
             w.SetPose(crate, {3, 0.5f, 0}, Quat{1, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
        BodyDesc crateDesc = Box({0, 0.5f, 0}, {2, 1, 2});
        crateDesc.hasRigidbody = c.dynamicCrate;
        const BodyId crate = w.CreateBody(crateDesc);
        const BodyId coin = w.CreateBody(Coin({0, 1.09f, 0}));
        for (int i = 0; i < 100; ++i) w.Step(kDt);
        ASSERT_TRUE(w.IsSleeping(coin)) << c.name;
        c.remove(w, crate);
        for (int i = 0; i < 100; ++i) w.Step(kDt);
        EXPECT_NEAR(PositionOf(w, coin).y, 0.08f, 0.03f) << c.name << ": the coin fell to the table";
    }
}

TEST(PhysicsWorldCoins, SleepingCoinGoesWithItsSupportWhenThatIsMovedFromUnderIt) {
    // A coin sleeps on a coin that sleeps on the table. The lower coin is then
    // moved by the simulation, not by a call that takes it away: knocked out
    // sideways, or pushed along by a kinematic pusher too low to touch the
    // upper coin. The only thing that touches the upper coin is its support
    // sliding under it, along its face; it must wake by that and fall or ride
    // along, never stay frozen in the air where the support was.
    struct Case {
        const char* name;
        float knock;    // sideways speed given to the lower coin (0: none)
        bool pusher;    // a kinematic pusher drives the lower coin along x
        bool mustLand;  // the lower coin leaves too fast to carry the upper one
    };
    const Case cases[] = {
        {"knocked out from under it", 10, false, true},
        {"pushed along by the pusher", 0, true, false},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
        const BodyId lower = w.CreateBody(Coin({0, 0.08f, 0}));
        const BodyId upper = w.CreateBody(Coin({0, 0.24f, 0}));
        BodyId pusher;
        if (c.pusher) {
            BodyDesc d = Box({-1.5f, 0.06f, 0}, {2, 0.12f, 4});
            d.hasRigidbody = true;
            d.isKinematic = true;
            pusher = w.CreateBody(d);
        }
        for (int i = 0; i < 60; ++i) w.Step(kDt);
        ASSERT_TRUE(w.IsSleeping(lower) && w.IsSleeping(upper)) << c.name;
        if (c.knock > 0) w.SetVelocity(lower, {c.knock, 0, 0});
        for (int i = 0; i < 300; ++i) {
            // The pusher's front face goes from x = -0.5 to x = 3.5.
            if (c.pusher && i < 100)
                w.SetPose(pusher, {-1.5f + 0.04f * static_cast<float>(i + 1), 0.06f, 0}, Quat{1, 0, 0, 0});
            w.Step(kDt);
        }
        const Vec3 up = PositionOf(w, upper);
        const Vec3 low = PositionOf(w, lower);
        EXPECT_GT(low.x, 2.0f) << c.name << ": the support moved away";
        const float apart = std::hypot(up.x - low.x, up.z - low.z);
        const bool onTable = std::abs(up.y - 0.08f) < 0.03f;
        const bool onLower = up.y < 0.35f && apart < 1.0f;
        EXPECT_TRUE(onTable || onLower) << c.name << ": upper coin at (" << up.x << ", " << up.y << ", " << up.z
                                        << "), lower at (" << low.x << ", " << low.y << ", " << low.z << ")";
        if (c.mustLand) {
            EXPECT_TRUE(onTable) << c.name << ": upper coin at height " << up.y;
        }
    }
}

TEST(PhysicsWorldCoins, CoinWokenByATouchKeepsItsRestingContactsInThatStep) {
    // A coin asleep on the table is woken in the middle of a step by a coin
    // landing on it. Its contact with the table must take part in that step's
    // solve, or the blow and gravity drive it into the table.
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
    const BodyId resting = w.CreateBody(Coin({0, 0.08f, 0}));
    for (int i = 0; i < 60; ++i) w.Step(kDt);
    ASSERT_TRUE(w.IsSleeping(resting));
    const BodyId falling = w.CreateBody(Coin({0, 0.6f, 0}));
    w.SetVelocity(falling, {0, -3, 0});
    float lowest = 1;
    for (int i = 0; i < 30; ++i) {
        w.Step(kDt);
        if (!w.IsSleeping(resting)) lowest = std::min(lowest, PositionOf(w, resting).y);
    }
    ASSERT_LT(lowest, 1) << "the landing coin never woke the resting one";
    EXPECT_GT(lowest, 0.075f) << "the resting coin was driven into the table";
}

TEST(PhysicsWorldCoins, LargeSleepingPileStaysSolidForWhatMovesOnIt) {
    // With a large pile asleep the step only looks at the pairs of what moves
    // (and of triggers). The pile must still hold up a coin dropped on it,
    // wake where it is hit, and keep its trigger overlaps: coins inside a
    // trigger since the start give no second entry when woken.
    PhysicsWorld w;
    EntryLog log;
    w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
    BodyDesc zone = Box({0, 0.1f, 0}, {3, 0.4f, 3});
    zone.isTrigger = true;
    const BodyId trigger = w.CreateBody(zone);
    std::vector<BodyId> pile;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            pile.push_back(w.CreateBody(
                Coin({-7.14f + 1.02f * static_cast<float>(i), 0.08f, -7.14f + 1.02f * static_cast<float>(j)})));
    const BodyId centre = pile[7 * 15 + 7];
    log.Step(w, 60);
    ASSERT_EQ(w.AwakeBodyCount(), 0u);
    const size_t entriesBefore = log.all.size();
    EXPECT_EQ(log.CountFor(trigger, centre), 1u);

    const BodyId dropped = w.CreateBody(Coin({0, 1.5f, 0}));
    log.Step(w, 150);
    EXPECT_NEAR(PositionOf(w, dropped).y, 0.24f, 0.02f) << "rests on the pile's centre coin";
    EXPECT_NEAR(PositionOf(w, centre).y, 0.08f, 0.01f) << "the hit coin stays on the table";
    EXPECT_EQ(log.CountFor(trigger, centre), 1u) << "woken inside the zone: no new entry";
    EXPECT_EQ(log.CountFor(trigger, dropped), 1u);
    EXPECT_EQ(log.all.size(), entriesBefore + 1);
    EXPECT_EQ(w.AwakeBodyCount(), 0u) << "everything asleep again";
}

TEST(PhysicsWorldCoins, SleepFollowsTheMotionOverTheSleepTime) {
    // Sleep is judged by how far a body got over the sleep time, so a body
    // drifting steadily just above the sleep speed stays awake and one just
    // below it falls asleep.
    PhysicsSettings settings;
    struct Case {
        float speed;
        bool sleeps;
    } cases[] = {{0.5f * settings.sleepLinearSpeed, true}, {1.5f * settings.sleepLinearSpeed, false}};
    for (const Case& c : cases) {
        PhysicsWorld w(settings);
        w.SetGravity({0, 0, 0});
        BodyDesc d = Sphere({0, 5, 0}, 0.5f);
        d.hasRigidbody = true;
        const BodyId drifter = w.CreateBody(d);
        w.SetVelocity(drifter, {c.speed, 0, 0});
        for (int i = 0; i < 100; ++i) w.Step(kDt);
        EXPECT_EQ(w.IsSleeping(drifter), c.sleeps) << "drifting at " << c.speed;
    }
}

TEST(PhysicsWorldCoins, KinematicPusherMovesASleepingCoin) {
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
    const BodyId coin = w.CreateBody(Coin({0, 0.08f, 0}));
    BodyDesc pusherDesc = Box({0, 0.5f, -3}, {4, 1, 2});
    pusherDesc.hasRigidbody = true;
    pusherDesc.isKinematic = true;
    const BodyId pusher = w.CreateBody(pusherDesc);
    for (int i = 0; i < 60; ++i) w.Step(kDt);
    ASSERT_TRUE(w.IsSleeping(coin));
    for (int i = 0; i < 100; ++i) {
        w.SetPose(pusher, {0, 0.5f, -3 + 0.04f * static_cast<float>(i + 1)}, Quat{1, 0, 0, 0});
        w.Step(kDt);
    }
    // The pusher's front face went from z = -2 to z = 2.
    EXPECT_GT(PositionOf(w, coin).z, 2.3f);
    EXPECT_LT(PositionOf(w, coin).y, 0.3f) << "pushed along, not thrown up";
}

TEST(PhysicsWorldCoins, WokenCoinMovesLikeAFreshOneAfterEverySleep) {
    // A sleeping coin is taken off the per-step lists of moving bodies and put
    // back when it wakes. Whatever wakes it, it must then move exactly as a
    // coin that never slept: left off the list it would stay put, listed twice
    // it would be integrated twice per step.
    struct Case {
        const char* name;
        void (*wake)(PhysicsWorld&, BodyId, const Vec3& restingAt);
    };
    const Case cases[] = {
        {"velocity",
         [](PhysicsWorld& w, BodyId c, const Vec3&) {
             w.SetVelocity(c, {3, 0, 0});
         }},
        {"impulse",
         [](PhysicsWorld& w, BodyId c, const Vec3&) {
             w.AddImpulse(c, {0, 0, 3});
         }},
        {"lifted",
         [](PhysicsWorld& w, BodyId c, const Vec3& at) {
             w.SetPose(c, at + Vec3{0, 1, 0}, Quat{1, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        PhysicsWorld slept;
        slept.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
        const BodyId coin = slept.CreateBody(Coin({0, 0.3f, 0}));
        Vec3 at;
        for (int cycle = 0; cycle < 2; ++cycle) {
            ASSERT_TRUE(SettleAll(slept)) << c.name << " cycle " << cycle;
            for (int i = 0; i < 5; ++i) slept.Step(kDt);
            ASSERT_TRUE(slept.IsSleeping(coin));
            at = PositionOf(slept, coin);
            c.wake(slept, coin, at);
            EXPECT_FALSE(slept.IsSleeping(coin)) << c.name;
            if (cycle == 0)
                for (int i = 0; i < 10; ++i) slept.Step(kDt);
        }
        PhysicsWorld fresh;
        fresh.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
        const BodyId twin = fresh.CreateBody(Coin(at));
        c.wake(fresh, twin, at);
        for (int i = 0; i < 10; ++i) {
            slept.Step(kDt);
            fresh.Step(kDt);
        }
        const Vec3 moved = PositionOf(slept, coin) - at;
        const Vec3 expected = PositionOf(fresh, twin) - at;
        EXPECT_GT(glm::length(expected), 0.2f) << c.name;
        EXPECT_NEAR(moved.x, expected.x, 0.05f) << c.name;
        EXPECT_NEAR(moved.y, expected.y, 0.05f) << c.name;
        EXPECT_NEAR(moved.z, expected.z, 0.05f) << c.name;
    }
}
