/*
 * Checks when a physics world reports that a body entered a trigger volume, and how often. Tests
 * on the shared fixture put bodies in, through or near one static box trigger, step the world
 * through a log, and count the entries logged for a trigger and body pair. The sweep tests build
 * their own worlds and move a body past thin gates between two steps, so that neither end pose
 * touches a gate. Counts add up over the life of a log, so a later expectation includes earlier
 * entries.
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

// --- triggers -------------------------------------------------------------------

class PhysicsWorldTriggers : public ::testing::Test {
  protected:
    PhysicsWorld w;
    EntryLog log;
    BodyId trigger;

    void SetUp() override {
        BodyDesc t = Box({0, 0, 0}, {2, 2, 2});
        t.isTrigger = true;
        t.userData = 11;
        trigger = w.CreateBody(t);
        // A fatal failure in SetUp skips the test body, so no test runs against an invalid trigger
        // id.
        ASSERT_TRUE(trigger);
    }

    // Gravity is off, so a body moves only by the velocity or pose a test gives it. The default
    // user value 22 differs from the trigger's 11, so swapped sides would show up in the entry.
    BodyId Mover(Vec3 position, bool hasRigidbody, bool kinematic, uint64_t user = 22) {
        BodyDesc d = Sphere(position, 0.3f);
        d.hasRigidbody = hasRigidbody;
        d.isKinematic = kinematic;
        d.useGravity = false;
        d.userData = user;
        return w.CreateBody(d);
    }
};

TEST_F(PhysicsWorldTriggers, DynamicBodyEntersOncePerOverlapWithBothUserValues) {
    const BodyId ball = Mover({-4, 0, 0}, true, false);
    w.SetVelocity(ball, {5, 0, 0});
    log.Step(w, 80); // through the volume and well past it
    ASSERT_EQ(log.CountFor(trigger, ball), 1u);
    // Safe to index only because the count was asserted first; the reference is read before the
    // next Step can add to the log.
    const TriggerEnter& e = log.all.front();
    EXPECT_EQ(e.triggerBody, trigger);
    EXPECT_EQ(e.otherBody, ball);
    EXPECT_EQ(e.triggerUser, 11u);
    EXPECT_EQ(e.otherUser, 22u);
    // Back through: a second entry.
    w.SetVelocity(ball, {-5, 0, 0});
    log.Step(w, 80);
    EXPECT_EQ(log.CountFor(trigger, ball), 2u);
}

TEST_F(PhysicsWorldTriggers, StayingInsideGivesNoFurtherEntries) {
    const BodyId ball = Mover({0, 0, 0}, true, false);
    log.Step(w, 200); // long enough for the ball to fall asleep inside
    EXPECT_EQ(log.CountFor(trigger, ball), 1u);
    // Without this check the wake below would prove nothing, since the ball might never have
    // slept.
    EXPECT_TRUE(w.IsSleeping(ball));
    w.WakeUp(ball);
    log.Step(w, 5);
    EXPECT_EQ(log.CountFor(trigger, ball), 1u) << "waking inside the volume is no new entry";
}

TEST_F(PhysicsWorldTriggers, WhoProducesEntries) {
    struct Case {
        const char* name;
        bool hasRigidbody, kinematic, enabled;
        size_t expected;
    } cases[] = {
        {"static collider", false, false, true, 0},
        {"kinematic body", true, true, true, 1},
        {"dynamic body", true, false, true, 1},
        {"disabled kinematic body", true, true, false, 0},
    };
    for (const Case& c : cases) {
        BodyDesc d = Sphere({0.5f, 0, 0}, 0.3f);
        d.hasRigidbody = c.hasRigidbody;
        d.isKinematic = c.kinematic;
        d.useGravity = false;
        d.enabled = c.enabled;
        const BodyId b = w.CreateBody(d);
        // The world is shared by the cases but the log is not, so each count covers this case's
        // body alone.
        EntryLog local;
        local.Step(w, 3);
        EXPECT_EQ(local.CountFor(trigger, b), c.expected) << c.name;
        // The next case puts its body in the same place, so this one has to go first or the two
        // would overlap.
        w.Destroy(b);
    }
}

TEST_F(PhysicsWorldTriggers, AStaticBodyThatGainsARigidBodyInsideEnters) {
    // Two static triggers overlap without a pair between them; when one of
    // them (or a static collider inside) becomes a rigid body where it
    // stands, it enters at the next step.
    struct Case {
        const char* name;
        bool isTrigger, kinematic;
    } cases[] = {
        {"static trigger becomes kinematic", true, true},
        {"static trigger becomes dynamic", true, false},
        {"static collider becomes kinematic", false, true},
    };
    for (const Case& c : cases) {
        BodyDesc d = Box({0.5f, 0, 0}, {1, 1, 1});
        d.isTrigger = c.isTrigger;
        d.useGravity = false;
        const BodyId b = w.CreateBody(d);
        EntryLog local;
        local.Step(w, 1); // one step: still in the broadphase's set of new and moving bodies
        ASSERT_EQ(local.CountFor(trigger, b), 0u) << c.name;
        // Set while the body is still static, so that it already has its final kind when it gains
        // the rigid body.
        w.SetKinematic(b, c.kinematic);
        w.SetHasRigidbody(b, true);
        local.Step(w, 3);
        // The log held 0 entries for this pair before the change, so the 1 comes wholly from the
        // steps after it.
        EXPECT_EQ(local.CountFor(trigger, b), 1u) << c.name;
        w.Destroy(b);
    }
}

TEST_F(PhysicsWorldTriggers, ReenablingInsidePutsTheBodyBackAndEntersAnew) {
    const BodyId k = Mover({0.5f, 0, 0}, true, true);
    log.Step(w, 2);
    ASSERT_EQ(log.CountFor(trigger, k), 1u);
    w.SetEnabled(k, false);
    log.Step(w, 2);
    // Disabled: out of the world, moving it through the volume does nothing.
    w.SetPose(k, {-0.5f, 0, 0}, Quat{1, 0, 0, 0});
    log.Step(w, 2);
    EXPECT_EQ(log.CountFor(trigger, k), 1u);
    // The ray runs from y 5 down to y -5, through the body's new place and also through the
    // trigger box. An empty result therefore needs the last argument, false, to leave triggers
    // out.
    EXPECT_FALSE(w.Raycast({-0.5f, 5, 0}, {0, -1, 0}, 10, PhysicsWorld::kAllLayers, false).has_value());
    w.SetEnabled(k, true);
    log.Step(w, 2);
    EXPECT_EQ(log.CountFor(trigger, k), 2u);
}

TEST_F(PhysicsWorldTriggers, IgnoredLayersNeverTrigger) {
    w.SetLayerCollisionIgnored(0, 3, true);
    BodyDesc d = Sphere({0.5f, 0, 0}, 0.3f, 3);
    d.isKinematic = true;
    const BodyId k = w.CreateBody(d);
    log.Step(w, 3);
    EXPECT_EQ(log.CountFor(trigger, k), 0u);
    // The body has not moved since it was created inside the volume, so lifting the ignore must by
    // itself be enough for an entry.
    w.SetLayerCollisionIgnored(0, 3, false);
    log.Step(w, 3);
    EXPECT_EQ(log.CountFor(trigger, k), 1u);
}

TEST_F(PhysicsWorldTriggers, KinematicTriggerEnteringAStaticTriggerCounts) {
    BodyDesc d = Sphere({0.5f, 0, 0}, 0.3f);
    d.isKinematic = true;
    d.isTrigger = true;
    d.userData = 33;
    const BodyId disc = w.CreateBody(d);
    log.Step(w, 2);
    ASSERT_EQ(log.CountFor(trigger, disc), 1u);
    EXPECT_EQ(log.all[0].triggerBody, trigger) << "the volume without a rigid body is the trigger side";
    EXPECT_EQ(log.all[0].otherUser, 33u);
}

TEST_F(PhysicsWorldTriggers, ExactShapesNotBoundingBoxes) {
    // A sphere near the corner of the box: the boxes' bounds overlap, the shapes
    // do not.
    const BodyId k = Mover({1.25f, 1.25f, 1.25f}, true, true);
    // The box's corner lies at 1 on each axis and the sphere's bounds begin at 1.25 - 0.3 = 0.95,
    // so the bounds overlap. The corner is sqrt(3) * 0.25, about 0.43, from the centre, beyond the
    // radius of 0.3.
    log.Step(w, 3);
    EXPECT_EQ(log.CountFor(trigger, k), 0u);
}

// --- swept entries -----------------------------------------------------------------

TEST(PhysicsWorldSweep, FastKinematicDiscEntersEveryThinGateItPassed) {
    struct Case {
        const char* name;
        Vec3 from, to;
        size_t expected;
    } cases[] = {
        {"5 units through the gate", {0, 0, -2.5f}, {0, 0, 2.5f}, 1},
        {"back again", {0, 0, 2.5f}, {0, 0, -2.5f}, 1},
        {"oblique", {-1.5f, 0.5f, -3}, {1.5f, -0.5f, 3}, 1},
        {"beside the gate", {3, 0, -2.5f}, {3, 0, 2.5f}, 0},
        {"over the gate", {0, 2.5f, -2.5f}, {0, 2.5f, 2.5f}, 0},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        BodyDesc gate = Box({0, 0, 0}, {4, 4, 0.1f});
        gate.isTrigger = true;
        const BodyId g = w.CreateBody(gate);
        BodyDesc disc;
        disc.shape.type = ShapeType::Cylinder;
        disc.shape.radius = 0.3f;
        disc.shape.height = 0.1f;
        disc.hasRigidbody = true;
        disc.isKinematic = true;
        disc.isTrigger = true;
        disc.position = c.from;
        const BodyId d = w.CreateBody(disc);
        EntryLog log;
        log.Step(w);
        // The gate spans z -0.05 to 0.05, while the disc, 0.3 in radius, starts and lands at least
        // 2.5 away, so only the path between the poses can give an entry. The oblique path crosses
        // z 0 at the gate's middle; the one at x 3 reaches in to 2.7 and misses the gate's edge at
        // 2.
        w.SetPose(d, c.to, Quat{1, 0, 0, 0});
        // More than one step, so a second entry for the same pass would also be caught.
        log.Step(w, 3);
        EXPECT_EQ(log.CountFor(g, d), c.expected) << c.name;
    }
}

TEST(PhysicsWorldSweep, TwoGatesInOneJumpGiveTwoEntries) {
    PhysicsWorld w;
    BodyDesc gate = Box({0, 0, -1}, {4, 4, 0.1f});
    gate.isTrigger = true;
    const BodyId g1 = w.CreateBody(gate);
    gate.position = {0, 0, 1};
    const BodyId g2 = w.CreateBody(gate);
    BodyDesc disc = Sphere({0, 0, -3}, 0.2f);
    disc.isKinematic = true;
    const BodyId d = w.CreateBody(disc);
    EntryLog log;
    log.Step(w);
    w.SetPose(d, {0, 0, 3}, Quat{1, 0, 0, 0});
    // A single step has to report both gates, at z -1 and 1, from the one move between z -3 and 3.
    log.Step(w);
    EXPECT_EQ(log.CountFor(g1, d), 1u);
    EXPECT_EQ(log.CountFor(g2, d), 1u);
}
