/*
 * Builds small physics scenes, steps them at the fixed step and compares poses, sleep states,
 * trigger entries and ray hits with values worked out from the geometry. The descriptor helpers
 * fill in a body, a test adjusts the fields it cares about, and the BodyId from CreateBody is the
 * handle for later calls. Trigger entries belong to a single step, so EntryLog gathers them after
 * each one. Most scenes put the ground's top face at y = 0, so the resting height of a body is its
 * half height or radius. Worlds are local to a test or its fixture; the log sink that ErrorCapture
 * swaps is process-wide and has to be put back.
 */
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace dr;

namespace {

// The tests count time in steps of this length. Their own comments equate 500 steps with 10 s,
// which makes one step 0.02 s; step counts and speeds below were chosen against that.
constexpr float kDt = PhysicsWorld::kFixedStep;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The size is the full extent, not the half extent: a ground box at y = -0.5 with height 1 has its
// top face at y = 0. The rigid body flag is left at its default, and tests that want a moving box
// set hasRigidbody themselves.
BodyDesc Box(Vec3 position, Vec3 size, int layer = 0) {
    BodyDesc d;
    d.shape.type = ShapeType::Box;
    d.shape.size = size;
    d.position = position;
    d.layer = layer;
    return d;
}

// Unlike Box, this sets hasRigidbody, so a sphere falls and moves unless the test makes it
// kinematic, turns gravity off or clears the flag again.
BodyDesc Sphere(Vec3 position, float radius, int layer = 0) {
    BodyDesc d;
    d.shape.type = ShapeType::Sphere;
    d.shape.radius = radius;
    d.position = position;
    d.layer = layer;
    d.hasRigidbody = true;
    return d;
}

// The cylinder's axis is its local y. Lying flat, the centre rests at half the height, 0.16 / 2 =
// 0.08; standing on its rim, it rests at the radius, 0.5. The height checks of the coin tests come
// from these two numbers.
BodyDesc Coin(Vec3 position, Quat rotation = Quat{1, 0, 0, 0}) {
    BodyDesc d;
    d.shape.type = ShapeType::Cylinder;
    d.shape.radius = 0.5f;
    d.shape.height = 0.16f;
    d.position = position;
    d.rotation = rotation;
    d.hasRigidbody = true;
    return d;
}

Vec3 PositionOf(const PhysicsWorld& w, BodyId id) {
    // NaN rather than zero as the starting value: comparisons with NaN are false, so if GetPose
    // writes nothing, the EXPECT_NEAR, EXPECT_LT and EXPECT_GT checks fail instead of passing on a
    // plausible 0.
    Vec3 p{kNaN, kNaN, kNaN};
    Quat q;
    w.GetPose(id, p, q);
    return p;
}

/// Records every trigger entry of every step.
struct EntryLog {
    // Grows over the whole life of the log and is not cleared between calls to Step, so counts are
    // totals since the log was made. A test that needs a separate count uses a fresh EntryLog.
    std::vector<TriggerEnter> all;
    // Entries are copied out after each single step because the world's list covers only the
    // latest one; reading it once after several steps would lose the earlier entries.
    void Step(PhysicsWorld& w, int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            w.Step(kDt);
            all.insert(all.end(), w.TriggerEnters().begin(), w.TriggerEnters().end());
        }
    }
    // Matches the pair in either order, since with two trigger bodies either could be reported as
    // the trigger side. A test that cares which side is which must look at the fields of the entry
    // itself.
    size_t CountFor(BodyId trigger, BodyId other) const {
        size_t n = 0;
        for (const auto& e : all)
            if ((e.triggerBody == trigger && e.otherBody == other) ||
                (e.triggerBody == other && e.otherBody == trigger))
                ++n;
        return n;
    }
};

/// Captures engine error lines for the length of a test.
struct ErrorCapture {
    std::vector<std::string> lines;
    // The sink keeps a pointer to this object, so the object has to stay where it is until its
    // destructor has removed the sink. Console output is switched off so that errors provoked on
    // purpose do not clutter the test output.
    ErrorCapture() {
        Log::SetConsole(false);
        Log::SetSink([this](LogLevel level, std::string_view text) {
            // The text arrives as a view, so a string of its own is stored for reading after the
            // log call has returned. Lines of other levels are dropped, which lets a test count
            // errors alone.
            if (level == LogLevel::Error) lines.emplace_back(text);
        });
    }
    // Detaches the sink before the member vector is destroyed; otherwise a later log line would
    // write into a dead object. The console is set to on, not to whatever it was before.
    ~ErrorCapture() {
        Log::SetSink({});
        Log::SetConsole(true);
    }
};

} // namespace

// --- layers -------------------------------------------------------------------

TEST(PhysicsWorldLayers, IgnoredLayerPairPassesThroughWhileOtherLayersStillCollide) {
    struct Case {
        bool ignore22;
        bool expectPassed;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        PhysicsWorld w;
        // Pair (2, 2) concerns the two balls only. The ground is on layer 0, so pair (2, 0) has to
        // stay active or the balls would fall, which the height checks at the end would show.
        w.SetLayerCollisionIgnored(2, 2, c.ignore22);
        EXPECT_EQ(w.IsLayerCollisionIgnored(2, 2), c.ignore22);
        EXPECT_FALSE(w.IsLayerCollisionIgnored(2, 0));
        const BodyId ground = w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}, 0));
        BodyDesc left = Sphere({-3, 0.5f, 0}, 0.5f, 2);
        BodyDesc right = Sphere({3, 0.5f, 0}, 0.5f, 2);
        const BodyId a = w.CreateBody(left);
        const BodyId b = w.CreateBody(right);
        ASSERT_TRUE(ground && a && b);
        // The balls start 6 apart and close at 12 units per second, so their surfaces meet after
        // roughly 5 / 12 s, about 21 steps. The 75 steps leave ample time to pass or to bounce.
        w.SetVelocity(a, {6, 0, 0});
        w.SetVelocity(b, {-6, 0, 0});
        for (int i = 0; i < 75; ++i) w.Step(kDt);
        const Vec3 pa = PositionOf(w, a);
        const Vec3 pb = PositionOf(w, b);
        // Ball a starts on the left, so a.x > b.x at the end means that they went through each
        // other.
        EXPECT_EQ(pa.x > pb.x, c.expectPassed) << "ignore22=" << c.ignore22 << " a.x=" << pa.x << " b.x=" << pb.x;
        // Both still rest on the layer-0 ground.
        EXPECT_NEAR(pa.y, 0.5f, 0.05f);
        EXPECT_NEAR(pb.y, 0.5f, 0.05f);
    }
}

TEST(PhysicsWorldLayers, MatrixChangeAppliesToBodiesAlreadyResting) {
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {10, 1, 10}, 4));
    const BodyId ball = w.CreateBody(Sphere({0, 0.5f, 0}, 0.5f, 1));
    // Lets the ball build up a resting contact first. The change of the matrix then has to reach a
    // pair that already exists, not just pairs found afterwards.
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    EXPECT_NEAR(PositionOf(w, ball).y, 0.5f, 0.05f);
    w.SetLayerCollisionIgnored(1, 4, true);
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    EXPECT_LT(PositionOf(w, ball).y, -1.0f) << "the ball should fall through once the pair is ignored";
}

// --- triggers -------------------------------------------------------------------

class PhysicsWorldTriggers : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so the world, the log and the trigger
    // start afresh every time.
    PhysicsWorld w;
    EntryLog log;
    BodyId trigger;

    // The shared volume is a box without a rigid body on layer 0, reaching from -1 to 1 on each
    // axis. If the assertion here fails, GoogleTest skips the test body, so the tests can rely on
    // a valid trigger.
    void SetUp() override {
        BodyDesc t = Box({0, 0, 0}, {2, 2, 2});
        t.isTrigger = true;
        t.userData = 11;
        trigger = w.CreateBody(t);
        ASSERT_TRUE(trigger);
    }

    // Gravity is off, so a dynamic mover keeps to its line or stays where it was placed. The
    // radius of 0.3 means it touches the volume once its centre is within 1.3 of the middle along
    // an axis.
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
    // At 5 units per second, 80 steps cover 8 units: from x = -4 to about x = 4. The ball touches
    // the volume near x = -1.3 and is clear of it again after x = 1.3.
    log.Step(w, 80); // through the volume and well past it
    ASSERT_EQ(log.CountFor(trigger, ball), 1u);
    const TriggerEnter& e = log.all.front();
    EXPECT_EQ(e.triggerBody, trigger);
    EXPECT_EQ(e.otherBody, ball);
    EXPECT_EQ(e.triggerUser, 11u);
    EXPECT_EQ(e.otherUser, 22u);
    // Back through: a second entry.
    w.SetVelocity(ball, {-5, 0, 0});
    // The second entry depends on the world having forgotten the overlap when the ball left; a
    // pair remembered for good would stay at one.
    log.Step(w, 80);
    EXPECT_EQ(log.CountFor(trigger, ball), 2u);
}

TEST_F(PhysicsWorldTriggers, StayingInsideGivesNoFurtherEntries) {
    const BodyId ball = Mover({0, 0, 0}, true, false);
    log.Step(w, 200); // long enough for the ball to fall asleep inside
    EXPECT_EQ(log.CountFor(trigger, ball), 1u);
    EXPECT_TRUE(w.IsSleeping(ball));
    // The overlap has to be remembered through sleep. If a sleeping body's pair were dropped,
    // waking it would look like a fresh arrival and raise the count to 2.
    w.WakeUp(ball);
    log.Step(w, 5);
    EXPECT_EQ(log.CountFor(trigger, ball), 1u) << "waking inside the volume is no new entry";
}

TEST_F(PhysicsWorldTriggers, WhoProducesEntries) {
    struct Case {
        const char* name;
        bool hasRigidbody, kinematic, enabled;
        // Entries expected over three steps. The trigger has no rigid body, so a collider without
        // one gives no entry against it, and a disabled body takes no part at all.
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
        // A log per case, because the fixture's log would carry the entries of earlier cases
        // along.
        EntryLog local;
        local.Step(w, 3);
        EXPECT_EQ(local.CountFor(trigger, b), c.expected) << c.name;
        // Clears the volume for the next case, which places its body at the same spot.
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
    // The ray goes down through x = -0.5, where the disabled body was just moved. Triggers are
    // left out of the cast, so the volume around that spot cannot be hit and a result could only
    // be the disabled body.
    EXPECT_FALSE(w.Raycast({-0.5f, 5, 0}, {0, -1, 0}, 10, PhysicsWorld::kAllLayers, false).has_value());
    // The pose set while disabled counts from here on: x = -0.5 lies inside the volume, so
    // enabling the body there is a new overlap and gives the second entry.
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
    // The body has not moved since it was created. Allowing the pair again must by itself lead to
    // an entry for an overlap that was there all along.
    w.SetLayerCollisionIgnored(0, 3, false);
    log.Step(w, 3);
    EXPECT_EQ(log.CountFor(trigger, k), 1u);
}

TEST_F(PhysicsWorldTriggers, KinematicTriggerEnteringAStaticTriggerCounts) {
    BodyDesc d = Sphere({0.5f, 0, 0}, 0.3f);
    // Both bodies are triggers here. The kinematic one has a rigid body (set by Sphere), and that
    // decides which of the two is reported as triggerBody and which as otherBody.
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
    log.Step(w, 3);
    // The sphere's bounds start at 1.25 - 0.3 = 0.95, inside the box's edge at 1. The distance
    // from its centre to the corner is 0.25 * sqrt(3), about 0.43, which is more than the radius
    // 0.3.
    EXPECT_EQ(log.CountFor(trigger, k), 0u);
}

// --- swept entries -----------------------------------------------------------------

TEST(PhysicsWorldSweep, FastKinematicDiscEntersEveryThinGateItPassed) {
    // The disc overlaps the gate at neither end of a jump, so only a test along the path can find
    // it. The gate spans -2 to 2 in x and y: at x = 3 the disc of radius 0.3 misses it by 0.7, and
    // at y = 2.5 it passes over the top edge. The oblique path crosses the gate's plane at its
    // middle.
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
        // One step at the start pose, so that the jump happens between two steps of a body the
        // world has already simulated.
        log.Step(w);
        w.SetPose(d, c.to, Quat{1, 0, 0, 0});
        // The extra steps after the jump check that a swept entry is reported once and not
        // repeated while the disc stands still behind the gate.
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
    // A single step has to deliver both entries: the path from z = -3 to z = 3 crosses the gates
    // at -1 and 1, and the search may not stop at the first one.
    log.Step(w);
    EXPECT_EQ(log.CountFor(g1, d), 1u);
    EXPECT_EQ(log.CountFor(g2, d), 1u);
}

// --- mutations during entry handling ------------------------------------------------

TEST(PhysicsWorldMutation, DestroyAndCreateWhileWalkingEntriesIsSafe) {
    PhysicsWorld w;
    BodyDesc t = Box({0, 0, 0}, {10, 2, 10});
    t.isTrigger = true;
    const BodyId trigger = w.CreateBody(t);
    std::vector<BodyId> balls;
    for (int i = 0; i < 40; ++i) {
        // The 40 centres run from -4.5 to 4.47, inside the volume's half width of 5. Their spacing
        // of 0.23 is more than the diameter 0.2, so the balls do not touch and push each other.
        BodyDesc d = Sphere({-4.5f + 0.23f * i, 0, 0}, 0.1f);
        d.useGravity = false;
        d.userData = 100 + i;
        balls.push_back(w.CreateBody(d));
    }
    w.Step(kDt);
    ASSERT_EQ(w.TriggerEnters().size(), 40u);
    size_t walked = 0;
    std::vector<BodyId> created;
    // Walks the world's own list while the body of the loop creates, destroys and changes bodies.
    // The list therefore has to keep its storage and contents until the next Step, whatever is
    // done to the bodies it names.
    for (const TriggerEnter& e : w.TriggerEnters()) {
        ++walked;
        ASSERT_TRUE(w.IsValid(e.triggerBody));
        // The entry stays in the list even if its body is gone, so the id has to be checked before
        // use. The entry was counted above, so skipping it would not change the total.
        if (!w.IsValid(e.otherBody)) continue;
        w.Destroy(e.otherBody);
        EXPECT_FALSE(w.IsValid(e.otherBody)) << "a destroyed body reads invalid at once";
        // New bodies (some reusing the freed slots), a trigger change and a disable.
        BodyDesc d = Sphere({20 + 2.0f * static_cast<float>(walked), 0, 0}, 0.1f);
        // The new bodies sit at x = 22, 24 and so on up to 100, well outside the volume and apart
        // from each other, so they cannot add entries of their own.
        d.useGravity = false;
        created.push_back(w.CreateBody(d));
        w.SetTrigger(created.back(), true);
        // Leaves every second one disabled, so the checks at the end cover enabled and disabled
        // bodies alike.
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
    // Disabled bodies still count: 20 of the 40 created ones are disabled, and the balls and the
    // trigger are gone.
    EXPECT_EQ(w.BodyCount(), created.size());
    for (BodyId b : balls) EXPECT_FALSE(w.IsValid(b));
    for (BodyId b : created) EXPECT_TRUE(w.IsValid(b));
}

// Runs both orders of creation, because in each the newcomer has to find the other body: once a
// moving ball appears in a block, once a static block appears under a ball that has been lying
// still.
TEST(PhysicsWorldMutation, BodyCreatedOverlappingAStillOneIsSeparatedFromIt) {
    // Neither body moves on its own, so nothing but the new body's own pair
    // search can bring the two together.
    for (bool ballFirst : {false, true}) {
        PhysicsWorld w;
        // The block's top is at y = 1 and the ball's lowest point at 1.1 - 0.3 = 0.8, an overlap
        // of 0.2. Pushed fully out, the centre would be at 1.3; the check below allows 0.05 of
        // remaining depth.
        BodyDesc d = Sphere({0, 1.1f, 0}, 0.3f);
        d.hasRigidbody = true;
        d.useGravity = false;
        BodyId ball, block;
        if (ballFirst) {
            ball = w.CreateBody(d);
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
    // A precondition for the rest of the test: with equal indices, the old id can be told from the
    // new one only by something else stored in it.
    ASSERT_EQ(a.index, b.index) << "the freed slot is reused";
    EXPECT_FALSE(w.IsValid(a));
    EXPECT_TRUE(w.IsValid(b));
    // Calls through the stale id leave the new body alone.
    w.SetPose(a, {-5, 0, 0}, Quat{1, 0, 0, 0});
    w.Destroy(a);
    w.SetUserData(a, 99);
    EXPECT_TRUE(w.IsValid(b));
    EXPECT_FLOAT_EQ(PositionOf(w, b).x, 5.0f);
    // Zero is the user value of a body whose descriptor did not set one, so a 99 here would mean
    // that the stale id had reached the new body.
    EXPECT_EQ(w.GetUserData(b), 0u);
    w.Step(kDt);
    // A reset must not make old ids usable again. Body c is created in the emptied world, where
    // its slot could be one that a or b had, and both still have to read as invalid.
    w.Reset();
    EXPECT_FALSE(w.IsValid(b));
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
    // Lets the crate fall a little, so it is in mid-air and moving when it loses its rigid body.
    // It then has to stop at that height instead of keeping its velocity.
    for (int i = 0; i < 10; ++i) w.Step(kDt);
    w.SetHasRigidbody(c, false);
    const float heldAt = PositionOf(w, c).y;
    const BodyId ball = w.CreateBody(Sphere({0, 6, 0}, 0.25f));
    for (int i = 0; i < 100; ++i) w.Step(kDt);
    EXPECT_FLOAT_EQ(PositionOf(w, c).y, heldAt) << "a static collider stays put";
    // Half the crate's height, 0.5, plus the ball's radius, 0.25, above the crate's centre.
    EXPECT_NEAR(PositionOf(w, ball).y, heldAt + 0.5f + 0.25f, 0.05f) << "and others land on it";
    w.SetHasRigidbody(c, true);
    for (int i = 0; i < 100; ++i) w.Step(kDt);
    EXPECT_NEAR(PositionOf(w, c).y, 0.5f, 0.05f) << "with the rigid body back it falls to the ground";
}

// --- ray casts -------------------------------------------------------------------------

TEST(PhysicsWorldRaycast, MaskAndTriggerOption) {
    // Three boxes in a row along z, each 1 deep, so their near faces are at 1.5, 3.5 and 5.5. The
    // first is a trigger on layer 0, the second is solid on layer 3 and the third is solid on
    // layer 0.
    PhysicsWorld w;
    BodyDesc t = Box({0, 0, 2}, {2, 2, 1});
    t.isTrigger = true;
    t.userData = 1;
    w.CreateBody(t);
    BodyDesc mid = Box({0, 0, 4}, {2, 2, 1}, 3);
    mid.userData = 2;
    w.CreateBody(mid);
    BodyDesc far = Box({0, 0, 6}, {2, 2, 1}, 0);
    far.userData = 3;
    w.CreateBody(far);
    // The user value tells which box was hit. Leaving out triggers moves the hit from box 1 to box
    // 2, and masking out layer 3 as well moves it to box 3. Layer 3 alone finds box 2 behind the
    // trigger, layer 5 has no bodies, and a range of 3 ends before the face at 3.5.
    struct Case {
        uint32_t mask;
        bool hitTriggers;
        float maxDistance;
        uint64_t expectedUser; // 0: no hit
        float expectedDistance;
    } cases[] = {
        {PhysicsWorld::kAllLayers, true, kInf, 1, 1.5f},
        {PhysicsWorld::kAllLayers, false, kInf, 2, 3.5f},
        {~(1u << 3), false, kInf, 3, 5.5f},
        {1u << 3, true, kInf, 2, 3.5f},
        {1u << 5, true, kInf, 0, 0},
        {PhysicsWorld::kAllLayers, false, 3.0f, 0, 0},
    };
    for (const Case& c : cases) {
        // The direction has length 2 on purpose. Distances must still come back in world units:
        // the first face is at 1.5, not at 0.75 direction lengths.
        auto hit = w.Raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, c.hitTriggers);
        if (c.expectedUser == 0) {
            EXPECT_FALSE(hit.has_value()) << "mask " << c.mask;
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << "mask " << c.mask;
        EXPECT_EQ(hit->userData, c.expectedUser);
        EXPECT_NEAR(hit->distance, c.expectedDistance, 1e-3f);
        EXPECT_TRUE(math::Approximately(hit->normal, Vec3{0, 0, -1})) << math::ToLogString(hit->normal);
        EXPECT_NEAR(hit->point.z, c.expectedDistance, 1e-3f);
        EXPECT_EQ(w.GetUserData(hit->body), c.expectedUser);
    }
}

// --- coins -------------------------------------------------------------------------------

TEST(PhysicsWorldCoins, DroppedCoinComesToRestAndSleeps) {
    const Quat tilts[] = {Quat{1, 0, 0, 0}, math::Euler(25, 0, 10), math::Euler(80, 30, 0)};
    for (const Quat& tilt : tilts) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
        const BodyId coin = w.CreateBody(Coin({0, 1, 0}, tilt));
        int steps = 0;
        // The limit keeps a coin that never settles from hanging the test; the check after the
        // loop then reports it.
        while (!w.IsSleeping(coin) && steps < 500) {
            w.Step(kDt);
            ++steps;
        }
        EXPECT_TRUE(w.IsSleeping(coin)) << "still awake after 10 s";
        Vec3 p;
        Quat q;
        w.GetPose(coin, p, q);
        // Half the coin's height, whichever tilt it started with, so a coin left standing on its
        // rim at 0.5 would fail.
        EXPECT_NEAR(p.y, 0.08f, 0.03f) << "lying flat on the table";
        EXPECT_LT(std::abs(p.x) + std::abs(p.z), 3.0f);
        // Asleep means still: more steps leave it exactly where it is.
        for (int i = 0; i < 50; ++i) w.Step(kDt);
        // An exact comparison is right here, because a sleeping body is not integrated and its
        // position must not change by even a rounding error.
        EXPECT_EQ(PositionOf(w, coin), p);
        EXPECT_EQ(w.AwakeBodyCount(), 0u);
    }
}

TEST(PhysicsWorldCoins, FastCoinDoesNotTunnelThroughTheTable) {
    const Quat poses[] = {Quat{1, 0, 0, 0}, math::Euler(90, 0, 0), math::Euler(40, 20, 0)};
    // At 150 units per second a coin travels 3 units per step, three times the thickness of the
    // table. Checking only the end pose of each step could miss the table entirely.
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

TEST(PhysicsWorldCoins, SleepingCoinWakesWhenItsSupportGoes) {
    // The coin sleeps on a sleeping crate; the crate goes away in each of the
    // ways a game can make it go. The coin must not stay hanging in the air.
    struct Case {
        // The lambdas capture nothing, so they convert to plain function pointers and the cases
        // can sit in a simple array.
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
             // The narrow shape is also moved aside to x = 3, so nothing is left under the coin at
             // x = 0.
             w.SetPose(crate, {3, 0.5f, 0}, Quat{1, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
        BodyDesc crateDesc = Box({0, 0.5f, 0}, {2, 1, 2});
        crateDesc.hasRigidbody = c.dynamicCrate;
        const BodyId crate = w.CreateBody(crateDesc);
        // The crate's top is at y = 1, so the coin rests at 1.08. It starts 0.01 above that and
        // has 100 steps to settle and fall asleep.
        const BodyId coin = w.CreateBody(Coin({0, 1.09f, 0}));
        for (int i = 0; i < 100; ++i) w.Step(kDt);
        ASSERT_TRUE(w.IsSleeping(coin)) << c.name;
        // Nothing touches the coin in this call. The world itself has to notice that a sleeping
        // body has lost its support and wake it.
        c.remove(w, crate);
        for (int i = 0; i < 100; ++i) w.Step(kDt);
        EXPECT_NEAR(PositionOf(w, coin).y, 0.08f, 0.03f) << c.name << ": the coin fell to the table";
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
    // The falling coin's underside is at 0.52 and the resting coin's top at 0.16. At 3 units per
    // second the gap of 0.36 closes within about 6 of the 30 steps.
    w.SetVelocity(falling, {0, -3, 0});
    // Starts above any height the resting coin can have. If the value is still 1 afterwards, the
    // coin was not once seen awake, and the check after the loop fails instead of passing without
    // a measurement.
    float lowest = 1;
    for (int i = 0; i < 30; ++i) {
        w.Step(kDt);
        if (!w.IsSleeping(resting)) lowest = std::min(lowest, PositionOf(w, resting).y);
    }
    ASSERT_LT(lowest, 1) << "the landing coin never woke the resting one";
    // Flat on the table the centre is at 0.08, so this allows the coin to sink by no more than
    // 0.005 at the worst step.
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
    // Covers x and z from -1.5 to 1.5 and y from -0.1 to 0.3, so only coins near the middle of the
    // pile lie in it, along with anything that lands on top of them.
    BodyDesc zone = Box({0, 0.1f, 0}, {3, 0.4f, 3});
    zone.isTrigger = true;
    const BodyId trigger = w.CreateBody(zone);
    std::vector<BodyId> pile;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            pile.push_back(w.CreateBody(
                Coin({-7.14f + 1.02f * static_cast<float>(i), 0.08f, -7.14f + 1.02f * static_cast<float>(j)})));
    // Row 7, column 7 of the 15 by 15 grid: -7.14 + 7 * 1.02 = 0, so this coin lies exactly under
    // the one dropped later. The spacing of 1.02 leaves gaps of 0.02 between coins of diameter 1.
    const BodyId centre = pile[7 * 15 + 7];
    log.Step(w, 60);
    ASSERT_EQ(w.AwakeBodyCount(), 0u);
    const size_t entriesBefore = log.all.size();
    EXPECT_EQ(log.CountFor(trigger, centre), 1u);

    const BodyId dropped = w.CreateBody(Coin({0, 1.5f, 0}));
    log.Step(w, 150);
    // One coin height of 0.16 plus half a height of 0.08.
    EXPECT_NEAR(PositionOf(w, dropped).y, 0.24f, 0.02f) << "rests on the pile's centre coin";
    EXPECT_NEAR(PositionOf(w, centre).y, 0.08f, 0.01f) << "the hit coin stays on the table";
    EXPECT_EQ(log.CountFor(trigger, centre), 1u) << "woken inside the zone: no new entry";
    EXPECT_EQ(log.CountFor(trigger, dropped), 1u);
    // Compares the total over all pairs, so a second entry from any other coin in the zone would
    // show up too. The one extra entry is the dropped coin's.
    EXPECT_EQ(log.all.size(), entriesBefore + 1);
    EXPECT_EQ(w.AwakeBodyCount(), 0u) << "everything asleep again";
}

TEST(PhysicsWorldCoins, SleepFollowsTheMotionOverTheSleepTime) {
    // Sleep is judged by how far a body got over the sleep time, so a body
    // drifting steadily just above the sleep speed stays awake and one just
    // below it falls asleep.
    PhysicsSettings settings;
    // The speeds are taken from the settings, at half and one and a half times the sleep speed, so
    // the cases stay on their sides of the limit if the default changes.
    struct Case {
        float speed;
        bool sleeps;
    } cases[] = {{0.5f * settings.sleepLinearSpeed, true}, {1.5f * settings.sleepLinearSpeed, false}};
    for (const Case& c : cases) {
        PhysicsWorld w(settings);
        // With no gravity and nothing near it, the sphere keeps its speed, so the speed alone
        // decides whether it falls asleep.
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
        // Moves by 0.04 per step, which is 2 units per second. The front face reaches the coin's
        // rim at z = -0.5 after 1.5 units, about 38 steps; until then the coin sleeps, and the
        // contact has to wake it.
        w.SetPose(pusher, {0, 0.5f, -3 + 0.04f * static_cast<float>(i + 1)}, Quat{1, 0, 0, 0});
        w.Step(kDt);
    }
    // The pusher's front face went from z = -2 to z = 2.
    EXPECT_GT(PositionOf(w, coin).z, 2.3f);
    // The coin's centre belongs one radius ahead of the face, at 2.5; the check above allows 0.2
    // less. The height limit catches a contact that pushes the coin upwards instead of forwards.
    EXPECT_LT(PositionOf(w, coin).y, 0.3f) << "pushed along, not thrown up";
}

// --- coin contacts -----------------------------------------------------------------------
// Coin on coin and coin on box get their contacts from a dedicated generator
// (flat stacks, rims side by side, a coin lying or standing on a box face).
// These pin the poses it produces: the wrong height, a flipped normal or a lost
// point shows up as a coin sinking, tipping, jumping or passing through.

namespace {

/// Steps until every body sleeps (at most 10 s); true if they all did.
bool SettleAll(PhysicsWorld& w) {
    for (int i = 0; i < 500; ++i) {
        w.Step(kDt);
        // Checked after a step and not before, so even a world that is already asleep takes at
        // least one step here.
        if (w.AwakeBodyCount() == 0) return true;
    }
    return false;
}

/// The coin's own axis in the world.
Vec3 AxisOf(const PhysicsWorld& w, BodyId id) {
    Vec3 p;
    Quat q{1, 0, 0, 0};
    w.GetPose(id, p, q);
    // The y part of the result tells the pose: near 1 is flat and the right way up, near -1 is
    // flat but turned over, near 0 is standing on the rim.
    return q * Vec3{0, 1, 0};
}

BodyDesc CoinOfRadius(Vec3 position, float radius) {
    BodyDesc d = Coin(position);
    d.shape.radius = radius;
    return d;
}

} // namespace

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
        // Two rounds, because a fault in the bookkeeping may show only when a body falls asleep or
        // wakes for the second time. The comparison with the twin follows the second waking.
        for (int cycle = 0; cycle < 2; ++cycle) {
            ASSERT_TRUE(SettleAll(slept)) << c.name << " cycle " << cycle;
            // Further steps while asleep, so the coin is woken from a settled sleep and not in the
            // very step in which it fell asleep.
            for (int i = 0; i < 5; ++i) slept.Step(kDt);
            ASSERT_TRUE(slept.IsSleeping(coin));
            at = PositionOf(slept, coin);
            c.wake(slept, coin, at);
            EXPECT_FALSE(slept.IsSleeping(coin)) << c.name;
            // Only the first round moves on here, to be settled again by the next. After the
            // second waking, the steps are taken further down, side by side with the twin.
            if (cycle == 0)
                for (int i = 0; i < 10; ++i) slept.Step(kDt);
        }
        PhysicsWorld fresh;
        fresh.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}));
        // The twin starts at the place where the other coin slept and gets the same push, but has
        // never been asleep.
        const BodyId twin = fresh.CreateBody(Coin(at));
        c.wake(fresh, twin, at);
        for (int i = 0; i < 10; ++i) {
            slept.Step(kDt);
            fresh.Step(kDt);
        }
        const Vec3 moved = PositionOf(slept, coin) - at;
        const Vec3 expected = PositionOf(fresh, twin) - at;
        // Guards the comparison: two coins that both stayed put would agree perfectly. At 3 units
        // per second, 10 steps would cover 0.6 without friction, so 0.2 is a modest demand.
        EXPECT_GT(glm::length(expected), 0.2f) << c.name;
        EXPECT_NEAR(moved.x, expected.x, 0.05f) << c.name;
        EXPECT_NEAR(moved.y, expected.y, 0.05f) << c.name;
        EXPECT_NEAR(moved.z, expected.z, 0.05f) << c.name;
    }
}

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
        // Each coin starts slightly above its place: the first upper one at 0.085 + 0.165 = 0.25,
        // against a resting height of 0.24. The stack thus closes small gaps and does not begin
        // with overlaps.
        for (int i = 1; i <= c.layers; ++i)
            upper.push_back(w.CreateBody(
                CoinOfRadius({c.upperOffsetX, 0.085f + 0.165f * static_cast<float>(i), 0}, c.upperRadius)));
        EXPECT_TRUE(SettleAll(w)) << c.name << ": still moving after 10 s";
        EXPECT_NEAR(PositionOf(w, lower).y, 0.08f, 0.01f) << c.name;
        for (size_t i = 0; i < upper.size(); ++i) {
            const Vec3 p = PositionOf(w, upper[i]);
            // The index starts at 0 for the first coin above the lower one, so that coin belongs
            // at 0.08 + 0.16 = 0.24 and the third at 0.56.
            EXPECT_NEAR(p.y, 0.08f + 0.16f * static_cast<float>(i + 1), 0.01f) << c.name << ", coin " << i + 1;
            EXPECT_NEAR(p.x, c.upperOffsetX, 0.05f) << c.name << ", coin " << i + 1 << " slid";
            EXPECT_NEAR(p.z, 0, 0.05f) << c.name << ", coin " << i + 1 << " slid";
            // A y part of 0.999 allows a tilt of about 2.6 degrees. A coin turned over would have
            // a negative value and fail as well.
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
        // Upright, the centre rests at the radius, 0.5; the coin starts 0.005 above that.
        const BodyId coin = w.CreateBody(Coin({0, 0.505f, 0}, pose));
        const Vec3 axisBefore = pose * Vec3{0, 1, 0};
        EXPECT_TRUE(SettleAll(w)) << math::ToLogString(axisBefore);
        const Vec3 p = PositionOf(w, coin);
        EXPECT_NEAR(p.y, 0.5f, 0.01f) << math::ToLogString(axisBefore);
        EXPECT_LT(std::abs(p.x) + std::abs(p.z), 0.05f) << math::ToLogString(axisBefore);
        // The absolute value is taken because a level axis may dip slightly to either side. A coin
        // that fell over would read close to 1.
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
        // The start leaves a free run before contact: 1.5 to the wall's face for the coin at x =
        // 0, and 2 to the other coin's rim for the one at x = -1.
        const BodyId coin = w.CreateBody(Coin({c.wall ? 0.0f : -1.0f, 0.08f, 0}));
        // How far the moving coin reaches into the other body (negative: apart).
        auto reach = [&] {
            const float x = PositionOf(w, coin).x;
            // For the wall this is x + 0.5 - 2: at x = 1.6 the rim is 0.1 inside. For two coins it
            // is the sum of the radii minus the distance between centres, taken along x alone, as
            // both lie on that line. The target's position is read anew each time because the
            // struck coin moves.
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
        // Without this lower limit, a coin that friction stopped short of the target would pass
        // the two checks on depth that follow.
        EXPECT_GT(deepest, -0.05f) << c.name << ": never got there";
        EXPECT_LT(deepest, 0.16f) << c.name;
        EXPECT_LT(reach(), 0.01f) << c.name << ": left inside";
        EXPECT_GT(AxisOf(w, coin).y, 0.99f) << c.name << ": tipped";
        if (!c.wall) {
            // The resting coin started at x = 2, so the blow has to carry it on by more than 0.2
            // and not merely hold up the sliding one.
            EXPECT_GT(PositionOf(w, target).x, 2.2f) << "the struck coin was pushed on";
        }
    }
}

// --- input checks ---------------------------------------------------------------------------

TEST(PhysicsWorldInput, NonFiniteInputIsRejectedWithOneErrorLine) {
    PhysicsWorld w;
    const BodyId ball = w.CreateBody(Sphere({1, 2, 3}, 0.5f));
    // With gravity off, the velocity of 1 along x set next stays as it is, so any change to it
    // later comes from a call that should have been turned away.
    w.SetGravity({0, 0, 0});
    w.SetVelocity(ball, {1, 0, 0});
    // Each vector has its bad part on a different axis, so a check that looked at only one
    // component would let some through. NaN and both infinities are covered.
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
             // The sum turns any of the three vectors into a non-finite w, so one list of bad
             // input serves for rotations too. The position passed is valid but differs from the
             // ball's, so applying just that half of the call would show.
             pw.SetPose(id, {0, 0, 0}, Quat{v.x + v.y + v.z, 0, 0, 0});
         }},
        {"SetVelocity", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.SetVelocity(id, v); }},
        {"SetAngularVelocity", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.SetAngularVelocity(id, v); }},
        {"AddImpulse", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.AddImpulse(id, v); }},
        {"AddForce", [](PhysicsWorld& pw, BodyId id, const Vec3& v) { pw.AddForce(id, v); }},
    };
    for (const Call& call : calls) {
        for (const Vec3& v : bad) {
            // Made anew for each call, so the count of 1 applies to that call and lines from
            // earlier ones cannot add to it.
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
        // One line each for the gravity, the step and the body.
        EXPECT_EQ(errors.lines.size(), 3u);
    }
    // Real steps bring out what the checks after each call cannot see: a force or gravity that was
    // stored in spite of the error would act only now.
    for (int i = 0; i < 10; ++i) w.Step(kDt);
    EXPECT_TRUE(math::IsFinite(PositionOf(w, ball)));
    // Ten steps at 1 unit per second from x = 1 give 1 + 10 * 0.02 = 1.2. This also shows that the
    // rejected step did not advance the world.
    EXPECT_NEAR(PositionOf(w, ball).x, 1.0f + 10 * kDt, 1e-3f);
}
