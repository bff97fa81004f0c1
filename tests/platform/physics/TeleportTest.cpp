// Placing a body by code is a jump, not a motion: a teleported body enters
// only the triggers where it lands, never those between its old and new place;
// the same move by SetPose is swept and enters the trigger it passed.
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dr;

namespace {

BodyDesc Volume(Vec3 at) {
    BodyDesc d;
    d.shape.type = ShapeType::Box;
    d.shape.size = Vec3{4, 4, 0.5f};
    d.position = at;
    d.isTrigger = true;
    return d;
}

BodyDesc Disc(Vec3 at, bool kinematic) {
    BodyDesc d;
    d.shape.type = ShapeType::Sphere;
    d.shape.radius = 0.2f;
    d.position = at;
    d.hasRigidbody = true;
    d.isKinematic = kinematic;
    d.useGravity = false;
    return d;
}

TEST(TeleportTest, OnlyMotionIsSweptAgainstTriggers) {
    struct Case {
        bool kinematic;
        bool teleport;
        Vec3 to;
        size_t entries;
    };
    const Case cases[] = {
        {true, false, Vec3{0, 0, 10}, 1}, // a move through the volume enters it
        {true, true, Vec3{0, 0, 10}, 0},  // a jump over it does not
        {false, false, Vec3{0, 0, 10}, 1}, {false, true, Vec3{0, 0, 10}, 0},
        {true, true, Vec3{0, 0, 5}, 1}, // a jump into it enters it where it lands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kinematic) + " " + std::to_string(c.teleport) + " z " + std::to_string(c.to.z));
        PhysicsWorld w;
        const BodyId gate = w.CreateBody(Volume(Vec3{0, 0, 5}));
        const BodyId disc = w.CreateBody(Disc(Vec3{0, 0, 0}, c.kinematic));
        w.Step(PhysicsWorld::kFixedStep);
        ASSERT_TRUE(w.TriggerEnters().empty());
        if (c.teleport)
            w.Teleport(disc, c.to, Quat{1, 0, 0, 0});
        else
            w.SetPose(disc, c.to, Quat{1, 0, 0, 0});
        size_t entries = 0;
        for (int i = 0; i < 3; ++i) {
            w.Step(PhysicsWorld::kFixedStep);
            for (const TriggerEnter& e : w.TriggerEnters()) entries += e.triggerBody == gate && e.otherBody == disc;
        }
        EXPECT_EQ(entries, c.entries);
        if (c.kinematic && c.teleport) {
            EXPECT_EQ(w.GetVelocity(disc), (Vec3{0, 0, 0})); // no speed from the jump
        }
    }
}

} // namespace
