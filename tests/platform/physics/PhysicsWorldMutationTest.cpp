/*
 * Changes a world at awkward moments and checks that ids, contacts and stored state stay
 * consistent: while trigger entries are being walked, after a slot is reused, while a body is in
 * mid-air, and with changes still queued. Rejected input is covered too, where a bad call must
 * leave the body as it was. Most tests make the change, look at the result at once, then step
 * again, because a fault in the bookkeeping may only show in a later step.
 */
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

// --- mutations during entry handling ------------------------------------------------

TEST(PhysicsWorldMutation, DestroyAndCreateWhileWalkingEntriesIsSafe) {
    PhysicsWorld w;
    BodyDesc t = Box({0, 0, 0}, {10, 2, 10});
    t.isTrigger = true;
    const BodyId trigger = w.CreateBody(t);
    std::vector<BodyId> balls;
    // The balls run from x -4.5 to 4.47, inside the trigger's half width of 5, and stand 0.23
    // apart with a diameter of 0.2. They touch the trigger but not each other, so one step gives
    // exactly 40 entries.
    for (int i = 0; i < 40; ++i) {
        BodyDesc d = Sphere({-4.5f + 0.23f * i, 0, 0}, 0.1f);
        d.useGravity = false;
        d.userData = 100 + i;
        balls.push_back(w.CreateBody(d));
    }
    w.Step(kDt);
    ASSERT_EQ(w.TriggerEnters().size(), 40u);
    size_t walked = 0;
    std::vector<BodyId> created;
    // The loop walks the world's own list while bodies are destroyed, created and changed. None of
    // those calls may alter or move that list, or the references and the count of 40 would break.
    for (const TriggerEnter& e : w.TriggerEnters()) {
        ++walked;
        ASSERT_TRUE(w.IsValid(e.triggerBody));
        if (!w.IsValid(e.otherBody)) continue;
        w.Destroy(e.otherBody);
        EXPECT_FALSE(w.IsValid(e.otherBody)) << "a destroyed body reads invalid at once";
        // New bodies (some reusing the freed slots), a trigger change and a disable.
        BodyDesc d = Sphere({20 + 2.0f * static_cast<float>(walked), 0, 0}, 0.1f);
        // The new bodies stand at x 22, 24 and so on up to 100, clear of the trigger and of each
        // other, so they cause no entries in the next step.
        d.useGravity = false;
        created.push_back(w.CreateBody(d));
        w.SetTrigger(created.back(), true);
        // Every second new body ends up disabled, which mixes both states among the fresh slots.
        w.SetEnabled(created.back(), (walked % 2) == 0);
    }
    EXPECT_EQ(walked, 40u);
    // A ray straight down through where the destroyed balls were hits only the
    // trigger, never a destroyed body.
    auto hit = w.Raycast({-2, 5, 0}, {0, -1, 0}, 20, PhysicsWorld::kAllLayers, true);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->body, trigger);
    w.Destroy(trigger);
    w.Step(kDt);
    EXPECT_TRUE(w.TriggerEnters().empty());
    // Disabled bodies still count; only the 40 balls and the old trigger are gone.
    EXPECT_EQ(w.BodyCount(), created.size());
    for (BodyId b : balls) EXPECT_FALSE(w.IsValid(b));
    for (BodyId b : created) EXPECT_TRUE(w.IsValid(b));
}

TEST(PhysicsWorldMutation, BodyCreatedOverlappingAStillOneIsSeparatedFromIt) {
    // Neither body moves on its own, so nothing but the new body's own pair
    // search can bring the two together.
    for (bool ballFirst : {false, true}) {
        PhysicsWorld w;
        // The ball's underside is at y 0.8 and the block's top at 1, an overlap of 0.2. Pushed out
        // fully, the ball's centre rests at 1.3, hence the check for more than 1.25.
        BodyDesc d = Sphere({0, 1.1f, 0}, 0.3f);
        d.hasRigidbody = true;
        d.useGravity = false;
        BodyId ball, block;
        if (ballFirst) {
            ball = w.CreateBody(d);
            // These steps let the ball stand in the world untouched before the block appears, so
            // the pair cannot come from both being new in the same step.
            for (int i = 0; i < 5; ++i) w.Step(PhysicsWorld::kFixedStep);
            block = w.CreateBody(Box({0, 0, 0}, {2, 2, 2}));
        } else {
            block = w.CreateBody(Box({0, 0, 0}, {2, 2, 2}));
            w.Step(PhysicsWorld::kFixedStep);
            ball = w.CreateBody(d);
        }
        for (int i = 0; i < 30; ++i) w.Step(PhysicsWorld::kFixedStep);
        EXPECT_GT(PositionOf(w, ball).y, 1.25f)
            << (ballFirst ? "block created under a still ball" : "ball created in a block");
        EXPECT_NEAR(PositionOf(w, block).y, 0, 1e-6f);
    }
}

TEST(PhysicsWorldMutation, StaleIdAfterSlotReuseStaysInvalid) {
    PhysicsWorld w;
    const BodyId a = w.CreateBody(Sphere({0, 0, 0}, 0.5f));
    w.Destroy(a);
    const BodyId b = w.CreateBody(Sphere({5, 0, 0}, 0.5f));
    // With equal indexes, the index alone cannot tell the old body from the new one. This makes
    // sure the checks below really exercise a reused slot.
    ASSERT_EQ(a.index, b.index) << "the freed slot is reused";
    EXPECT_FALSE(w.IsValid(a));
    EXPECT_TRUE(w.IsValid(b));
    // Calls through the stale id leave the new body alone.
    w.SetPose(a, {-5, 0, 0}, Quat{1, 0, 0, 0});
    w.Destroy(a);
    w.SetUserData(a, 99);
    EXPECT_TRUE(w.IsValid(b));
    EXPECT_FLOAT_EQ(PositionOf(w, b).x, 5.0f);
    // Still the default 0 and not 99, so the write through the stale id did not land in the slot's
    // new owner.
    EXPECT_EQ(w.GetUserData(b), 0u);
    w.Step(kDt);
    w.Reset();
    EXPECT_FALSE(w.IsValid(b));
    // A body created after the reset may take a slot that a or b once had. Their ids must stay
    // dead all the same, so a reset cannot start the ids over from the beginning.
    const BodyId c = w.CreateBody(Sphere({0, 0, 0}, 0.5f));
    EXPECT_FALSE(w.IsValid(a));
    EXPECT_FALSE(w.IsValid(b));
    EXPECT_TRUE(w.IsValid(c));
    EXPECT_FALSE(w.IsValid(BodyId{}));
}

TEST(PhysicsWorldMutation, RemovingTheRigidBodyLeavesAStaticCollider) {
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
    BodyDesc crate = Box({0, 3, 0}, {1, 1, 1});
    crate.hasRigidbody = true;
    const BodyId c = w.CreateBody(crate);
    for (int i = 0; i < 10; ++i) w.Step(kDt);
    // Taken away while the crate is still falling, so it has to freeze in mid-air with no leftover
    // velocity carrying it on.
    w.SetHasRigidbody(c, false);
    const float heldAt = PositionOf(w, c).y;
    const BodyId ball = w.CreateBody(Sphere({0, 6, 0}, 0.25f));
    for (int i = 0; i < 100; ++i) w.Step(kDt);
    EXPECT_FLOAT_EQ(PositionOf(w, c).y, heldAt) << "a static collider stays put";
    // Half the crate's height plus the ball's radius: the ball's centre rests 0.75 above the
    // crate's centre.
    EXPECT_NEAR(PositionOf(w, ball).y, heldAt + 0.5f + 0.25f, 0.05f) << "and others land on it";
    w.SetHasRigidbody(c, true);
    for (int i = 0; i < 100; ++i) w.Step(kDt);
    EXPECT_NEAR(PositionOf(w, c).y, 0.5f, 0.05f) << "with the rigid body back it falls to the ground";
}
// --- input checks ---------------------------------------------------------------------------

TEST(PhysicsWorldInput, NonFiniteInputIsRejectedWithOneErrorLine) {
    PhysicsWorld w;
    const BodyId ball = w.CreateBody(Sphere({1, 2, 3}, 0.5f));
    w.SetGravity({0, 0, 0});
    w.SetVelocity(ball, {1, 0, 0});
    // Each vector has one bad component, on a different axis and of a different kind, so a check
    // that looks at one axis or only for NaN is caught.
    const Vec3 bad[] = {{kNaN, 0, 0}, {0, kInf, 0}, {0, 0, -kInf}};
    struct Call {
        const char* name;
        void (*apply)(PhysicsWorld&, BodyId, const Vec3&);
    } calls[] = {
        {"SetPose position",
         [](PhysicsWorld& pw, BodyId id, const Vec3& v) {
             pw.SetPose(id, v, Quat{1, 0, 0, 0});
         }},
        {"SetPose rotation",
         [](PhysicsWorld& pw, BodyId id, const Vec3& v) {
             // The sum turns each bad vector into one non-finite rotation component, while the
             // position passed along is valid. Position must not be applied when only the rotation
             // is refused.
             pw.SetPose(id, {0, 0, 0}, Quat{v.x + v.y + v.z, 0, 0, 0});
         }},
        {"SetVelocity", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.SetVelocity(id, v); }},
        {"SetAngularVelocity", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.SetAngularVelocity(id, v); }},
        {"AddImpulse", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.AddImpulse(id, v); }},
        {"AddForce", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.AddForce(id, v); }},
    };
    for (const Call& call : calls) {
        for (const Vec3& v : bad) {
            // A new capture for each call, so that one line means one line from this call and not
            // a total.
            ErrorCapture errors;
            const Vec3 before = PositionOf(w, ball);
            call.apply(w, ball, v);
            EXPECT_EQ(errors.lines.size(), 1u) << call.name;
            EXPECT_EQ(PositionOf(w, ball), before) << call.name;
            EXPECT_TRUE(math::Approximately(w.GetVelocity(ball), Vec3{1, 0, 0})) << call.name;
        }
    }
    {
        ErrorCapture errors;
        w.SetGravity({kNaN, 0, 0});
        w.Step(kNaN);
        EXPECT_FALSE(w.CreateBody(Sphere({kNaN, 0, 0}, 1)));
        // One line each for the gravity, the step and the body that was refused.
        EXPECT_EQ(errors.lines.size(), 3u);
    }
    for (int i = 0; i < 10; ++i) w.Step(kDt);
    EXPECT_TRUE(math::IsFinite(PositionOf(w, ball)));
    // Ten steps at speed 1 move the ball from 1 to 1.2. Any force, gravity or time kept from a
    // rejected call would show up here, even if it left no trace right after the call.
    EXPECT_NEAR(PositionOf(w, ball).x, 1.0f + 10 * kDt, 1e-3f);
}

TEST(PhysicsWorldMutation, InvariantsHoldBetweenStepsWithChangesPending) {
    // The check also runs between steps, where removals and disables are
    // still queued, triggers were added and bodies went to sleep.
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
    BodyDesc gate = Box({4, 1, 0}, {1, 2, 1});
    gate.isTrigger = true;
    const BodyId trigger = w.CreateBody(gate);
    std::vector<BodyId> coins;
    // The coins lie at x -3 to 4, one diameter apart, and the last one is inside the gate from the
    // start.
    for (int i = 0; i < 8; ++i) coins.push_back(w.CreateBody(Coin({-3.0f + static_cast<float>(i), 0.1f, 0})));
    ASSERT_TRUE(trigger);
    for (int i = 0; i < 60; ++i) w.Step(kDt);
    ASSERT_LT(w.AwakeBodyCount(), coins.size()) << "some coins sleep";
    // Compared with an empty list, not just tested for emptiness, so that a failure prints the
    // broken rules.
    EXPECT_EQ(w.CheckInvariants(), std::vector<std::string>{});

    w.Destroy(coins[0]);
    w.SetEnabled(coins[1], false);
    // Disabled and enabled again before any step, so the queued disable must not win later.
    w.SetEnabled(coins[2], false);
    w.SetEnabled(coins[2], true);
    w.SetTrigger(coins[3], true);
    w.SetKinematic(coins[4], true);
    // Puts the coin inside the gate and on top of the last coin, giving a new trigger overlap and
    // a new contact at once.
    w.SetPose(coins[5], {4, 0.1f, 0}, Quat{1, 0, 0, 0});
    w.CreateBody(Coin({0, 2, 0}));
    EXPECT_EQ(w.CheckInvariants(), std::vector<std::string>{}) << "with changes pending";
    // Applies the queued changes without a step, which separates a fault in the flush from one in
    // the simulation.
    w.FlushPending();
    EXPECT_EQ(w.CheckInvariants(), std::vector<std::string>{}) << "after the flush";
    w.Step(kDt);
    EXPECT_EQ(w.CheckInvariants(), std::vector<std::string>{}) << "after the next step";
    w.Reset();
    EXPECT_EQ(w.CheckInvariants(), std::vector<std::string>{}) << "after a reset";
}
