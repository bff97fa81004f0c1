/*
 * Checks the arc that a trajectory predictor computes and hands to its line renderer. Each test
 * makes a predictor on a fresh object, calls Predict3D, then compares the points with the closed
 * formula, the step settings or a blocker that cuts the path short.
 */
#include "platform/render/TrajectoryPredictor.h"
#include "platform/PlatformFrameFixture.h"
#include "platform/render/LineRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dr;

namespace {
class TrajectoryPredictorTest : public dr::test::PlatformFrameFixture {
  protected:
    TrajectoryPredictor* Make() { return scene.CreateObject("Character")->AddComponent<TrajectoryPredictor>(); }
};
} // namespace

TEST_F(TrajectoryPredictorTest, PointsFollowTheBallisticFormula) {
    TrajectoryPredictor* tp = Make();
    const Vec3 start{0, 1.5f, 0}, v{2, 8, 12}, g = TrajectoryPredictor::PhysicsGravity();
    EXPECT_EQ(g, Vec3(0, -9.81f, 0));
    const auto& points = tp->Predict3D(start, v, g);
    EXPECT_NEAR(tp->StepSeconds(), 0.02f, 1e-6f);
    // 600 steps plus the start point. The assert stops the test before the loop reads index 600.
    ASSERT_EQ(points.size(), 601u);
    for (size_t i : {size_t{0}, size_t{1}, size_t{50}, size_t{600}}) {
        const float t = 0.02f * static_cast<float>(i);
        const Vec3 expected = start + v * t + 0.5f * g * t * t;
        // The tolerance grows with the value: at i = 600, t is 12 s and y is near -609, so about
        // 0.006 is allowed.
        EXPECT_NEAR(points[i].x, expected.x, 1e-5f * (1 + std::abs(expected.x)));
        EXPECT_NEAR(points[i].y, expected.y, 1e-5f * (1 + std::abs(expected.y)));
        EXPECT_NEAR(points[i].z, expected.z, 1e-5f * (1 + std::abs(expected.z)));
    }
    LineRenderer* line = tp->Line();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->positions, points);
    EXPECT_TRUE(line->useWorldSpace);
}

TEST_F(TrajectoryPredictorTest, AccuracyIterationsAndLineReuse) {
    TrajectoryPredictor* tp = Make();
    tp->accuracy = 0.995f;
    tp->iterationLimit = 10;
    EXPECT_NEAR(tp->StepSeconds(), 0.01f, 1e-5f);
    EXPECT_EQ(tp->Predict3D({0, 0, 0}, {0, 0, 1}, {0, 0, 0}).size(), 11u);
    // Ten steps of 0.01 s at 1 unit per second end at z = 0.1.
    EXPECT_NEAR(tp->Points().back().z, 0.1f, 1e-5f);
    LineRenderer* first = tp->Line();
    tp->Predict3D({0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    EXPECT_EQ(tp->Line(), first);
    EXPECT_EQ(tp->GetTransform()->ChildCount(), 1);
    tp->HideLine();
    EXPECT_FALSE(first->IsEnabled());
    // Predicting again turns the hidden line back on, still the same renderer.
    tp->Predict3D({0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(first->IsEnabled());
}

TEST_F(TrajectoryPredictorTest, BlockerEndsThePathAtTheHit) {
    TrajectoryPredictor* tp = Make();
    // A floor at y = 0.
    tp->blocker = [](Vec3 a, Vec3 b, Vec3& hit) {
        if (b.y > 0) return false;
        // Fraction of the segment above the floor: from y = 0.1 to -0.1 it is 0.5. The path starts
        // above the floor, so the divisor is positive at the first crossing.
        float f = a.y / (a.y - b.y);
        hit = a + (b - a) * f;
        return true;
    };
    const auto& points = tp->Predict3D({0, 2, 0}, {0, 0, 5}, {0, -9.81f, 0});
    EXPECT_TRUE(tp->LastHit());
    EXPECT_NEAR(points.back().y, 0.0f, 1e-5f);
    // Lands after sqrt(2 h / g) seconds.
    EXPECT_NEAR(points.back().z, 5 * std::sqrt(4 / 9.81f), 0.01f);
    EXPECT_LT(points.size(), 601u);
}
