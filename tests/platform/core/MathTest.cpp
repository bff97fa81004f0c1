/*
 * Pins down the conventions that rotation code relies on: angles in degrees, Euler turns in the
 * order z, x, y, and left-handed axes. It also covers the edge cases of the vector helpers and the
 * two ways of writing numbers as text. Computed rotations are compared with a tolerance, results
 * that must be exact with ==.
 */
#include "platform/core/Math.h"

#include <gtest/gtest.h>

using namespace dr;

TEST(MathTest, EulerAppliesZThenXThenY) {
    // With z first, a 90-degree roll followed by a 90-degree pitch maps +x onto +y:
    // z turns +x to +y; x (pitch) leaves +y pointing at -z... check against the composed form.
    Quat q = math::Euler(90, 90, 0);
    // In a quaternion product the right factor acts first. The z angle is 0 here, so its factor is
    // left out.
    Quat expected = math::AngleAxis(90, math::kUp) * math::AngleAxis(90, math::kRight);
    EXPECT_TRUE(math::Approximately(q, expected));
    // Three different angles, so a swapped order or axis would show.
    Quat r = math::Euler(30, 40, 50);
    Quat composed =
        math::AngleAxis(40, math::kUp) * math::AngleAxis(30, math::kRight) * math::AngleAxis(50, math::kForward);
    EXPECT_TRUE(math::Approximately(r, composed));
}

TEST(MathTest, EulerReadBackLiesInZeroTo360AndRoundTrips) {
    struct Case {
        Vec3 in, out;
    } cases[] = {
        {{0, -90, 0}, {0, 270, 0}}, {{-30, 0, 0}, {330, 0, 0}}, {{10, 20, 30}, {10, 20, 30}},
        {{0, 0, -45}, {0, 0, 315}}, {{0, 360, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Vec3 e = math::EulerAngles(math::Euler(c.in));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
            // Measures the difference around the circle: 359.9995 against 0 counts as 0.0005, not
            // as nearly a full turn.
            float d = std::fmod(std::abs(e[i] - c.out[i]), 360.0f);
            EXPECT_LT(std::min(d, 360.0f - d), 1e-3f)
                << "axis " << i << " of (" << c.in.x << "," << c.in.y << "," << c.in.z << ")";
        }
    }
}

TEST(MathTest, LookRotationPointsForwardAxis) {
    Quat q = math::LookRotation({1, 0, 0});
    EXPECT_TRUE(math::Approximately(q * math::kForward, Vec3{1, 0, 0}));
    EXPECT_TRUE(math::Approximately(q * math::kUp, Vec3{0, 1, 0}));
    // Left-handed: facing +x, right is -z.
    EXPECT_TRUE(math::Approximately(q * math::kRight, Vec3{0, 0, -1}));
    // A zero vector has no direction to face, so the result is no rotation.
    EXPECT_TRUE(math::Approximately(math::LookRotation({0, 0, 0}), math::kIdentity));
}

TEST(MathTest, VectorHelpers) {
    // A vector this short becomes zero, not a unit vector along x.
    EXPECT_EQ(math::Normalize(Vec3{1e-6f, 0, 0}), Vec3(0, 0, 0));
    // A step longer than the distance lands on the target without passing it.
    EXPECT_EQ(math::MoveTowards(Vec3{0, 0, 0}, Vec3{1, 0, 0}, 5.0f), Vec3(1, 0, 0));
    EXPECT_TRUE(math::Approximately(math::MoveTowards(Vec3{0, 0, 0}, Vec3{10, 0, 0}, 2.5f), Vec3{2.5f, 0, 0}));
    EXPECT_EQ(math::Lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(math::Lerp(0.0f, 10.0f, -1.0f), 0.0f);
    EXPECT_TRUE(math::Approximately(Vec3{1, 2, 3}, Vec3{1, 2, 3.000001f}));
    EXPECT_FALSE(math::Approximately(Vec3{1, 2, 3}, Vec3{1, 2, 3.001f}));
    EXPECT_NEAR(math::Angle(Vec3{1, 0, 0}, Vec3{0, 1, 0}), 90.0f, 1e-4f);
}

TEST(MathTest, TextForms) {
    EXPECT_EQ(math::ToLogString({1, 0.5f, -2}), "(1.00, 0.50, -2.00)");
    EXPECT_EQ(math::FloatToString(1.5f), "1.5");
    EXPECT_EQ(math::FloatToString(2.0f), "2");
    EXPECT_EQ(math::FloatToString(0.1f), "0.1");
}
