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

// --- layers -------------------------------------------------------------------

TEST(PhysicsWorldLayers, IgnoredLayerPairPassesThroughWhileOtherLayersStillCollide) {
    struct Case {
        bool ignore22;
        bool expectPassed;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.SetLayerCollisionIgnored(2, 2, c.ignore22);
        EXPECT_EQ(w.IsLayerCollisionIgnored(2, 2), c.ignore22);
        EXPECT_FALSE(w.IsLayerCollisionIgnored(2, 0));
        const BodyId ground = w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}, 0));
        BodyDesc left = Sphere({-3, 0.5f, 0}, 0.5f, 2);
        BodyDesc right = Sphere({3, 0.5f, 0}, 0.5f, 2);
        const BodyId a = w.CreateBody(left);
        const BodyId b = w.CreateBody(right);
        ASSERT_TRUE(ground && a && b);
        w.SetVelocity(a, {6, 0, 0});
        w.SetVelocity(b, {-6, 0, 0});
        for (int i = 0; i < 75; ++i) w.Step(kDt);
        const Vec3 pa = PositionOf(w, a);
        const Vec3 pb = PositionOf(w, b);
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
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    EXPECT_NEAR(PositionOf(w, ball).y, 0.5f, 0.05f);
    w.SetLayerCollisionIgnored(1, 4, true);
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    EXPECT_LT(PositionOf(w, ball).y, -1.0f) << "the ball should fall through once the pair is ignored";
}
// --- ray casts -------------------------------------------------------------------------

TEST(PhysicsWorldRaycast, MaskAndTriggerOption) {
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
