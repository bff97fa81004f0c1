// The launcher's two samplers, on a bare launcher object.
#include "EngineTest.h"
#include "launcher/HammerController.h"
#include "platform/core/Time.h"
#include "platform/render/LineRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dr;

namespace {

// One row of the sampler table. The straight line uses only p0 and p1, so its rows leave p2 and p3
// at zero. expected is empty when numPoints is zero or negative.
struct CurveCase {
    const char* name;
    bool cubic;
    int numPoints;
    Vec3 p0, p1, p2, p3;
    std::vector<Vec3> expected;
};

// Builds launchers without the game scene. The scene owns each one, so the pointer from
// MakeLauncher is good only while the fixture lives.
class TrajectoryCurveTest : public dr::test::EngineTest {
  protected:

    HammerController* MakeLauncher(int numPoints) {
        GameObject* o = scene.CreateObject("Launcher");
        auto* line = o->AddComponent<LineRenderer>();
        auto* h = o->AddComponent<HammerController>();
        h->LR = line;
        // numPoints and LR must be set before the first frame, because the start step reads them
        // to size the arrays.
        h->numPoints = numPoints;
        scene.RunFrame(1.0f / 60.0f); // start step sizes the array
        return h;
    }
    Scene scene;
};

void ExpectPoints(const std::vector<Vec3>& got, const std::vector<Vec3>& want) {
    // A size mismatch leaves this helper at once, which keeps the loop from indexing past the end
    // of got; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << "point " << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << "point " << i;
    }
}

} // namespace

TEST_F(TrajectoryCurveTest, SamplesOfTheCubicAndTheStraightLine) {
    // Samples lie at t = i / numPoints for i from 1 to numPoints, so the start is left out and the
    // last sample is the end point. The bowed curve at t = 0.5 gives x = (3 * 4 + 3 * 4) / 8 = 3
    // and z = (3 * 10 + 10) / 8 = 5. The cubic replaces y with 0.5, while the line interpolates
    // it.
    const std::vector<CurveCase> cases = {
        {"cubic along z",
         true,
         5,
         {0, 0, 0},
         {0, 0, 5},
         {0, 0, 10},
         {0, 0, 15},
         {{0, 0.5f, 3}, {0, 0.5f, 6}, {0, 0.5f, 9}, {0, 0.5f, 12}, {0, 0.5f, 15}}},
        {"cubic at height 10 stays at 0.5",
         true,
         5,
         {0, 10, 0},
         {0, 10, 5},
         {0, 10, 10},
         {0, 10, 15},
         {{0, 0.5f, 3}, {0, 0.5f, 6}, {0, 0.5f, 9}, {0, 0.5f, 12}, {0, 0.5f, 15}}},
        {"cubic bowed sideways", true, 2, {0, 0, 0}, {4, 0, 0}, {4, 0, 10}, {0, 0, 10}, {{3, 0.5f, 5}, {0, 0.5f, 10}}},
        {"cubic with one point is point3", true, 1, {1, 2, 3}, {9, 9, 9}, {8, 8, 8}, {4, 5, 6}, {{4, 0.5f, 6}}},
        {"cubic with no points", true, 0, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {}},
        {"straight line interpolates y",
         false,
         5,
         {0, 2, 0},
         {10, 0, 10},
         {},
         {},
         {{2, 1.6f, 2}, {4, 1.2f, 4}, {6, 0.8f, 6}, {8, 0.4f, 8}, {10, 0, 10}}},
        {"straight line with one point is point1", false, 1, {0, 2, 0}, {10, 0, 10}, {}, {}, {{10, 0, 10}}},
        {"straight line with no points", false, -3, {0, 2, 0}, {10, 0, 10}, {}, {}, {}},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        HammerController* h = MakeLauncher(c.numPoints);
        h->point0 = c.p0;
        h->point1 = c.p1;
        h->point2 = c.p2;
        h->point3 = c.p3;
        if (c.cubic)
            h->DrawQuadraticCurve();
        else
            h->DrawLinearCurve();
        ExpectPoints(h->trajectoryPoints, c.expected);
        // The renderer must receive the same points as the stored array, or the drawn line would
        // part from the path.
        ExpectPoints(h->LR->positions, c.expected);
    }
}

TEST_F(TrajectoryCurveTest, StartStepSizesTheArrayAndHidesTheLine) {
    HammerController* h = MakeLauncher(7);
    EXPECT_EQ(h->trajectoryPoints.size(), 7u);
    EXPECT_EQ(h->LR->GetPositionCount(), 7);
    EXPECT_FALSE(h->LR->IsEnabled());
    // Until a sampler runs, the sized array holds only zero vectors.
    for (const Vec3& p : h->trajectoryPoints) EXPECT_EQ(p, Vec3(0, 0, 0));
}

TEST_F(TrajectoryCurveTest, LinearPointHelperMatchesTheLineSampler) {
    const Vec3 a{1, 2, 3}, b{5, -2, 11};
    // A quarter of the way from a to b is (1 + 1, 2 - 1, 3 + 2) = (2, 1, 5). The cubic at t = 0
    // returns its first point, but with y set to 0.5 instead of 2.
    EXPECT_TRUE(math::Approximately(HammerController::CalcululateLinearBezierPoint(0.25f, a, b), Vec3(2, 1, 5)));
    EXPECT_TRUE(math::Approximately(HammerController::CalcululateCubicBezierPoint(0, a, b, b, b), Vec3(1, 0.5f, 3)));
}
