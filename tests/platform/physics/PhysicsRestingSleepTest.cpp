// Bodies put to sleep where they lie (a stored coin table restored): asleep
// only on something, awake and falling in the air, and woken by the usual
// rules afterwards.
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <string>

using namespace dr;

namespace {

constexpr float kDt = PhysicsWorld::kFixedStep;

// Leaves hasRigidbody untouched, so the body is static unless the caller changes the description,
// as the pusher does further down.
BodyDesc Box(Vec3 position, Vec3 size, bool trigger = false) {
    BodyDesc d;
    d.shape.type = ShapeType::Box;
    d.shape.size = size;
    d.position = position;
    d.isTrigger = trigger;
    return d;
}

// A coin 0.16 high lies with its centre 0.08 above its support. On the table top at y 0 that is
// 0.08, and on another coin 0.16 + 0.08 = 0.24.
BodyDesc Coin(Vec3 position) {
    BodyDesc d;
    d.shape.type = ShapeType::Cylinder;
    d.shape.radius = 0.5f;
    d.shape.height = 0.16f;
    d.position = position;
    d.hasRigidbody = true;
    return d;
}

Vec3 PositionOf(const PhysicsWorld& w, BodyId id) {
    Vec3 p;
    Quat q;
    w.GetPose(id, p, q);
    return p;
}

} // namespace

TEST(PhysicsRestingSleepTest, SleepsOnlyWhereItLiesOnSomething) {
    struct Case {
        std::string name;
        Vec3 at;
        bool sleeps;
        bool belowDestroyed = false;
    };
    // A height of 0.1 is a gap of 0.02 and still counts as lying on the table. At 0.24 without the
    // lower coin the gap is 0.16, and the coin has to fall.
    const Case cases[] = {
        {"on the table", {0, 0.08f, 0}, true},
        {"on the coin below", {0.2f, 0.24f, 0}, true},
        {"on the coin below, destroyed before the next step", {0.2f, 0.24f, 0}, false, true},
        {"a hair above the table", {3, 0.1f, 3}, true},
        {"in the air", {-3, 3, 0}, false},
        {"in a trigger volume only", {3, 5, -3}, false},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
        // Surrounds the case placed at (3, 5, -3): a trigger holds nothing up, so it must not
        // count as support.
        w.CreateBody(Box({3, 5, -3}, {2, 2, 2}, true));
        const BodyId below = w.CreateBody(Coin({0, 0.08f, 0}));
        ASSERT_TRUE(w.SleepIfResting(below));
        // No Step runs between this and SleepIfResting, so a body just destroyed must already be
        // out of consideration.
        if (c.belowDestroyed) w.Destroy(below);
        const BodyId coin = w.CreateBody(Coin(c.at));
        EXPECT_EQ(w.SleepIfResting(coin), c.sleeps) << c.name;
        EXPECT_EQ(w.IsSleeping(coin), c.sleeps) << c.name;
        for (int i = 0; i < 20; ++i) w.Step(kDt);
        if (c.sleeps) {
            // Exact equality is meant: even the coin with the 0.02 gap must not settle.
            EXPECT_EQ(PositionOf(w, coin), c.at) << c.name << ": asleep where it was placed";
        } else {
            // The shortest fall is from 0.24 to 0.08 on the table, 0.16 in all, so a drop of 0.1
            // is within reach of each falling case.
            EXPECT_LT(PositionOf(w, coin).y, c.at.y - 0.1f) << c.name << ": it falls";
        }
        if (!c.belowDestroyed) {
            EXPECT_EQ(PositionOf(w, below), (Vec3{0, 0.08f, 0})) << c.name;
        }
    }
}

TEST(PhysicsRestingSleepTest, ASleepingCoinWakesWhenHitAndStaticOrKinematicBodiesAreLeftAlone) {
    PhysicsWorld w;
    const BodyId table = w.CreateBody(Box({0, -0.5f, 0}, {20, 1, 20}));
    EXPECT_FALSE(w.SleepIfResting(table)); // not a dynamic body
    BodyDesc pusher = Box({5, 0.5f, 0}, {1, 1, 1});
    pusher.hasRigidbody = true;
    pusher.isKinematic = true;
    EXPECT_FALSE(w.SleepIfResting(w.CreateBody(pusher)));

    const BodyId resting = w.CreateBody(Coin({0, 0.08f, 0}));
    ASSERT_TRUE(w.SleepIfResting(resting));
    EXPECT_FALSE(w.SleepIfResting(resting)); // already asleep
    const BodyId thrown = w.CreateBody(Coin({-3, 0.3f, 0}));
    // The rims start 2 units apart, 3 less two radii of 0.5, so at 6 units a second contact takes
    // at least a third of a second.
    w.SetVelocity(thrown, {6, 0, 0});
    bool woke = false;
    for (int i = 0; i < 100 && !woke; ++i) {
        w.Step(kDt);
        woke = !w.IsSleeping(resting);
    }
    EXPECT_TRUE(woke) << "the thrown coin never woke the resting one";
}
