/*
 * Checks the camera mathematics by pushing known points through it and comparing numbers, without
 * drawing anything. Window positions come first, for turned and orthographic cameras, followed by
 * the sign that marks points behind the camera, the depth range and the axis vectors. Expected
 * positions are bands in a 540 x 960 window whose centre is (270, 480).
 */
#include "platform/render/gl/ViewProjection.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

// Where world points land in a 540 x 960 window for a few cameras: the
// left-handed world must show +x on the right, +y up, +z in front.
TEST(ViewProjectionTest, WorldPointsLandOnTheExpectedSideOfTheWindow) {
    struct Case {
        const char* name;
        RenderCamera camera;
        Vec3 point;
        float minX, maxX, minY, maxY;
    };
    RenderCamera identity;
    identity.position = {0, 0, 0};
    RenderCamera yawed = identity; // looks along +x; its right is -z
    yawed.rotation = math::Euler(0, 90, 0);
    RenderCamera pitched = identity; // looks down at the ground in front
    pitched.rotation = math::Euler(90, 0, 0);
    RenderCamera ortho = identity;
    ortho.orthographic = true;
    ortho.orthographicSize = 5;
    // A band of one pixel either side pins a centre or an edge, while a wide band only tells the
    // side. The orthographic half width is 5 * 540 / 960 = 2.8125, so that x must land on the
    // right edge at 540 even from 100 units away.
    const Case cases[] = {
        {"ahead is centred", identity, {0, 0, 10}, 269, 271, 479, 481},
        {"+x is right", identity, {2, 0, 10}, 271, 540, 479, 481},
        {"-x is left", identity, {-2, 0, 10}, 0, 269, 479, 481},
        {"+y is up", identity, {0, 2, 10}, 269, 271, 481, 960},
        {"yawed: +x ahead", yawed, {10, 0, 0}, 269, 271, 479, 481},
        {"yawed: -z right", yawed, {10, 0, -2}, 271, 540, 479, 481},
        {"pitched: -y ahead", pitched, {0, -10, 0}, 269, 271, 479, 481},
        {"pitched: +z is up", pitched, {0, -10, 2}, 269, 271, 481, 960},
        {"ortho: size is half height", ortho, {0, 5, 10}, 269, 271, 959, 961},
        {"ortho: no perspective", ortho, {2.8125f, 0, 100}, 539, 541, 479, 481},
    };
    for (const Case& c : cases) {
        const Vec3 p = ViewProjection::WorldToWindow(c.camera, c.point, 540, 960);
        EXPECT_GT(p.z, 0) << c.name;
        EXPECT_TRUE(p.x >= c.minX && p.x <= c.maxX && p.y >= c.minY && p.y <= c.maxY)
            << c.name << ": at (" << p.x << ", " << p.y << ")";
    }
}

TEST(ViewProjectionTest, PointsBehindTheCameraHaveNonPositiveW) {
    RenderCamera camera;
    camera.position = {0, 0, 0};
    // A point straight behind projects to the same window centre as one straight ahead, so only
    // the sign of z can tell them apart.
    EXPECT_LE(ViewProjection::WorldToWindow(camera, {0, 0, -5}, 540, 960).z, 0);
}

// Depth must grow with distance inside [-1, 1] so LEQUAL depth testing keeps the
// nearer surface.
TEST(ViewProjectionTest, ClipDepthGrowsWithDistanceBetweenThePlanes) {
    RenderCamera camera;
    camera.position = {0, 0, 0};
    camera.nearClip = 0.5f;
    camera.farClip = 100;
    const Mat4 vp = ViewProjection::Projection(camera, 0.5625f) * ViewProjection::View(camera);
    // Starts a little below -1 because the first point lies on the near plane, and the strict
    // comparison must still pass with rounding error.
    float previous = -1.0f - 1e-4f;
    for (float z : {0.5f, 1.0f, 10.0f, 50.0f, 100.0f}) {
        const Vec4 clip = vp * Vec4{0, 0, z, 1};
        const float depth = clip.z / clip.w;
        EXPECT_GT(depth, previous) << "z " << z;
        EXPECT_LE(depth, 1.0f + 1e-4f);
        previous = depth;
    }
    // The last z equals farClip, so the far plane has to map to 1.
    EXPECT_NEAR(previous, 1.0f, 1e-4f);
}

TEST(ViewProjectionTest, CameraAxesFollowTheRotation) {
    RenderCamera camera;
    camera.rotation = math::Euler(0, 90, 0);
    EXPECT_TRUE(math::Approximately(ViewProjection::Forward(camera), Vec3{1, 0, 0}));
    EXPECT_TRUE(math::Approximately(ViewProjection::Right(camera), Vec3{0, 0, -1}));
    EXPECT_TRUE(math::Approximately(ViewProjection::Up(camera), Vec3{0, 1, 0}));
}

} // namespace
} // namespace dr
