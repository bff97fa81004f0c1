/*
 * Checks how layers, triggers and body kinds decide what collides in a PhysicsWorld and what its
 * ray casts and depth queries report. The layer tests set velocities or change the ignore matrix,
 * step the world and read positions afterwards. The query tests read right after a body is created
 * or changed, with no step in between, so the answers must follow those calls at once. Ray targets
 * carry a non-zero userData, which leaves 0 free to mean that nothing was hit.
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
        // Ignoring 2 with 2 must leave 2 with 0 alone: the balls roll on layer-0 ground, and the
        // height checks at the end depend on that contact.
        EXPECT_FALSE(w.IsLayerCollisionIgnored(2, 0));
        const BodyId ground = w.CreateBody(Box({0, -0.5f, 0}, {40, 1, 40}, 0));
        BodyDesc left = Sphere({-3, 0.5f, 0}, 0.5f, 2);
        BodyDesc right = Sphere({3, 0.5f, 0}, 0.5f, 2);
        const BodyId a = w.CreateBody(left);
        const BodyId b = w.CreateBody(right);
        ASSERT_TRUE(ground && a && b);
        w.SetVelocity(a, {6, 0, 0});
        w.SetVelocity(b, {-6, 0, 0});
        // The centres start 6 apart and close at 12 u/s, so the balls touch after about 5 units,
        // or 0.42 s. The 75 steps leave ample time to meet and, if ignored, to cross.
        for (int i = 0; i < 75; ++i) w.Step(kDt);
        const Vec3 pa = PositionOf(w, a);
        const Vec3 pb = PositionOf(w, b);
        // Ball a starts on the left, so its x can exceed that of b only if the two went through
        // each other.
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
    // Nothing else touches the ball between the two loops, so the matrix change alone has to end a
    // contact that already exists, even if the ball has come to rest on it.
    w.SetLayerCollisionIgnored(1, 4, true);
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    EXPECT_LT(PositionOf(w, ball).y, -1.0f) << "the ball should fall through once the pair is ignored";
}
// --- ray casts -------------------------------------------------------------------------

TEST(PhysicsWorldRaycast, MaskAndTriggerOption) {
    // Three boxes, each 1 thick, stand in a row along +z with near faces at 1.5, 3.5 and 5.5: a
    // trigger, a solid on layer 3 and a solid on layer 0.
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
    // Each row removes candidates until the expected box is the nearest left. Without triggers the
    // 1.5 face drops out and 3.5 wins; masking out layer 3 as well leaves 5.5. In the last row the
    // limit of 3.0 ends the ray before the first solid at 3.5, so it misses.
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
        // The direction has length 2 on purpose: distances are expected in world units, so the
        // first face must report 1.5, not 0.75.
        auto hit = w.Raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, c.hitTriggers);
        if (c.expectedUser == 0) {
            EXPECT_FALSE(hit.has_value()) << "mask " << c.mask;
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << "mask " << c.mask;
        EXPECT_EQ(hit->userData, c.expectedUser);
        EXPECT_NEAR(hit->distance, c.expectedDistance, 1e-3f);
        EXPECT_TRUE(math::Approximately(hit->normal, Vec3{0, 0, -1})) << math::ToLogString(hit->normal);
        // The ray starts at the origin and runs along z, so the hit point's z equals the distance.
        EXPECT_NEAR(hit->point.z, c.expectedDistance, 1e-3f);
        EXPECT_EQ(w.GetUserData(hit->body), c.expectedUser);
    }
}

TEST(PhysicsWorldRaycast, KindsOfColliderSeen) {
    // Along +z: a dynamic ball, a kinematic box, a static box.
    PhysicsWorld w;
    BodyDesc ball = Box({0, 0, 2}, {1, 1, 1});
    ball.shape.type = ShapeType::Sphere;
    ball.hasRigidbody = true;
    ball.useGravity = false;
    ball.userData = 1;
    w.CreateBody(ball);
    BodyDesc moving = Box({0, 0, 4}, {2, 2, 1});
    moving.hasRigidbody = true;
    moving.isKinematic = true;
    moving.userData = 2;
    w.CreateBody(moving);
    BodyDesc wall = Box({0, 0, 6}, {2, 2, 1});
    wall.userData = 3;
    w.CreateBody(wall);
    // The kinds act as a filter, not as a stop: a body of an unwanted kind is looked through, so
    // static alone reaches the wall behind the other two. With no kind set, nothing can be hit.
    const struct {
        uint32_t kinds;
        uint64_t expectedUser;
    } cases[] = {
        {PhysicsWorld::kRayAll, 1},
        {PhysicsWorld::kRayStatic | PhysicsWorld::kRayKinematic, 2},
        {PhysicsWorld::kRayStatic, 3},
        {PhysicsWorld::kRayDynamic, 1},
        {PhysicsWorld::kRayKinematic | PhysicsWorld::kRayDynamic, 1},
        {0, 0},
    };
    for (const auto& c : cases) {
        auto hit = w.Raycast({0, 0, 0}, {0, 0, 1}, kInf, PhysicsWorld::kAllLayers, true, c.kinds);
        EXPECT_EQ(hit ? hit->userData : 0, c.expectedUser) << "kinds " << c.kinds;
    }
}

TEST(PhysicsWorldQueries, FixedQueriesFollowBodiesThatChangeKind) {
    // One box on the ray's path (and around the depth probe) at a time,
    // among a crowd of dynamic balls that fill the trees, changed from kind
    // to kind, taken out, put back, destroyed and its slot reused.
    PhysicsWorld w;
    // The balls sit at y 5 with radius 0.4, clear of the ray at y 0 and of the probe, and without
    // gravity they stay there through the steps below.
    for (int i = 0; i < 200; ++i) {
        BodyDesc ball = Sphere({static_cast<float>(i % 20) - 10, 5, static_cast<float>(i / 20) - 5}, 0.4f, 0);
        ball.useGravity = false;
        w.CreateBody(ball);
    }
    BodyDesc desc = Box({0, 0, 6}, {2, 2, 1});
    desc.hasRigidbody = true;
    desc.useGravity = false;
    desc.userData = 7;
    BodyId box = w.CreateBody(desc); // dynamic: not a fixed part
    // Asks the ray cast and the depth query together, so both must agree on whether the box is
    // fixed. Its front face is at z 5.5, and the probe at 5.7 is 0.2 behind it, nearer than to any
    // other face.
    const auto seen = [&](uint64_t expectedUser, const char* what) {
        const auto fixed = w.Raycast({0, 0, 0}, {0, 0, 1}, kInf, PhysicsWorld::kAllLayers, true,
                                     PhysicsWorld::kRayStatic | PhysicsWorld::kRayKinematic);
        EXPECT_EQ(fixed ? fixed->userData : 0, expectedUser) << what;
        if (fixed) {
            EXPECT_NEAR(fixed->distance, 5.5f, 1e-3f) << what;
        }
        EXPECT_NEAR(w.FixedDepthAt({0, 0, 5.7f}), expectedUser ? 0.2f : 0, 1e-3f) << what;
    };
    seen(0, "dynamic");
    w.SetKinematic(box, true);
    seen(7, "made kinematic");
    w.SetKinematic(box, false);
    seen(0, "dynamic again");
    w.SetHasRigidbody(box, false);
    seen(7, "static (its rigidbody removed)");
    w.SetEnabled(box, false);
    seen(0, "disabled");
    w.SetEnabled(box, true);
    seen(7, "enabled again");
    w.Destroy(box);
    seen(0, "destroyed");
    w.Step(kDt);
    // SetHasRigidbody changed the body, not desc, which still describes a dynamic box here.
    box = w.CreateBody(desc); // likely in the destroyed box's slot
    seen(0, "a dynamic body in its place");
    w.Destroy(box);
    desc.isKinematic = true;
    w.Step(kDt);
    w.CreateBody(desc);
    seen(7, "a kinematic body in its place");
}

TEST(PhysicsWorldQueries, FixedDepthAtMeasuresFromTheNearestFaceOfFixedColliders) {
    PhysicsWorld w;
    w.CreateBody(Box({0, -0.5f, 0}, {10, 1, 10})); // static: top face at y 0
    BodyDesc pusher = Box({0, 0.75f, 8}, {4, 1.5f, 4});
    pusher.hasRigidbody = true;
    pusher.isKinematic = true;
    w.CreateBody(pusher);
    // The trigger and the dynamic box each enclose a probe point at y 0.5, above the table, so
    // counting either one would give a depth above 0.
    BodyDesc zone = Box({-3, 0.5f, -3}, {2, 2, 2});
    zone.isTrigger = true;
    w.CreateBody(zone);
    BodyDesc coin = Box({3, 0.5f, -3}, {2, 2, 2});
    coin.hasRigidbody = true;
    coin.useGravity = false;
    w.CreateBody(coin);
    // Depth is the distance to the nearest face of the box around the point. At {0, 1.2, 9.5} the
    // kinematic box ends at y 1.5 and z 10, so 0.3 up beats 0.5 back and the exit points up.
    const struct {
        Vec3 point;
        float depth;
        Vec3 exit; // the way out to the nearest face
    } cases[] = {
        {{0, 0.5f, 0}, 0, {}},               // above the table
        {{0, 0, 0}, 0, {}},                  // on its face
        {{0, -0.2f, 0}, 0.2f, {0, 1, 0}},    // under its top face
        {{4.9f, -0.5f, 0}, 0.1f, {1, 0, 0}}, // near its side
        {{0, 0.1f, 8}, 0.1f, {0, -1, 0}},    // inside the kinematic box, near its bottom
        {{0, 1.2f, 9.5f}, 0.3f, {0, 1, 0}},  // near its top
        {{-3, 0.5f, -3}, 0, {}},             // triggers do not count
        {{3, 0.5f, -3}, 0, {}},              // nor do dynamic bodies
    };
    for (const auto& c : cases) {
        Vec3 exit{0, 0, 0};
        EXPECT_NEAR(w.FixedDepthAt(c.point, &exit), c.depth, 1e-3f) << math::ToLogString(c.point);
        // At depth 0 there is no face to leave through, so exit is compared only for points inside
        // a fixed box.
        if (c.depth > 0) {
            EXPECT_GT(glm::dot(exit, c.exit), 0.999f) << math::ToLogString(c.point) << " " << math::ToLogString(exit);
        }
    }
}
