// Key frames with cubic Hermite segments.
#include "platform/anim/AnimationCurve.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

TEST(AnimationCurveTest, FlatTangentsRestAtEachKeyAndHoldTheEnds) {
    // Keys given as time and value alone get flat tangents. Halfway through a segment the value is
    // then the mean of its ends: 1.5 between 1 and 2, -0.5 between 2 and -3.
    AnimationCurve c({{0, 1}, {0.1f, 2}, {0.2f, 2}, {0.4f, -3}});
    const std::pair<float, float> cases[] = {{-1, 1},       {0, 1},     {0.05f, 1.5f}, {0.1f, 2}, {0.15f, 2},
                                             {0.3f, -0.5f}, {0.4f, -3}, {0.5f, -3},    {9, -3}};
    for (auto [t, v] : cases) EXPECT_NEAR(c.Evaluate(t), v, 1e-5f) << t;
    // Smoothstep shape inside a segment: a quarter of the way gives 15.625 %.
    EXPECT_NEAR(c.Evaluate(0.025f), 1 + 0.15625f, 1e-5f);
}

// AddKey returns the index the key takes in time order, or -1 when that time is already used, and
// then the old value stays. An empty curve evaluates to 0.
TEST(AnimationCurveTest, OneKeyPerTime) {
    AnimationCurve c;
    EXPECT_EQ(c.Evaluate(3), 0);
    EXPECT_EQ(c.AddKey(0.4f, 1), 0);
    EXPECT_EQ(c.AddKey(0.0f, 5), 0);
    EXPECT_EQ(c.AddKey(0.2f, 2), 1);
    EXPECT_EQ(c.AddKey(0.2f, 9), -1);
    EXPECT_EQ(c.Length(), 3);
    EXPECT_FLOAT_EQ(c.Evaluate(0.2f), 2);
    EXPECT_FLOAT_EQ(c.Evaluate(10), 1);
}

TEST(AnimationCurveTest, TangentsShapeTheSegment) {
    // Both slopes equal the slope between the keys, so the cubic collapses to a straight line.
    AnimationCurve linear({{0, 0, 1, 1}, {1, 1, 1, 1}});
    for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(linear.Evaluate(t), t, 1e-6f);
}

} // namespace
} // namespace dr
