#include "platform/core/CanvasScaler.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

// The whole 1080 x 1920 reference box fits every window; the canvas grows in the
// window's longer direction.
TEST(CanvasScalerTest, ScalesToFitAndExtendsTheLongerSide) {
    struct Case {
        float w, h, scale, canvasW, canvasH;
    };
    const Case cases[] = {
        {540, 960, 0.5f, 1080, 1920},          // default portrait window
        {1080, 1920, 1.0f, 1080, 1920},        // reference size
        {1080, 2340, 1.0f, 1080, 2340},        // taller phone: more height
        {1920, 1080, 0.5625f, 3413.33f, 1920}, // landscape: more width
        {540, 1920, 0.5f, 1080, 3840},
    };
    for (const Case& c : cases) {
        const CanvasScaler s(c.w, c.h);
        EXPECT_NEAR(s.Scale(), c.scale, 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(s.CanvasSize().x, c.canvasW, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(s.CanvasSize().y, c.canvasH, 0.01f) << c.w << "x" << c.h;
        EXPECT_GE(s.CanvasSize().x, CanvasScaler::kReferenceWidth - 0.01f);
        EXPECT_GE(s.CanvasSize().y, CanvasScaler::kReferenceHeight - 0.01f);
        const Vec2 round = s.ToReference(s.ToWindow(Vec2{300, 700}));
        EXPECT_NEAR(round.x, 300, 1e-3f);
        EXPECT_NEAR(round.y, 700, 1e-3f);
    }
}

TEST(CanvasScalerTest, DegenerateWindowStaysFinite) {
    const CanvasScaler s(0, 0);
    EXPECT_GT(s.Scale(), 0);
    EXPECT_TRUE(std::isfinite(s.CanvasSize().x) && std::isfinite(s.CanvasSize().y));
}

} // namespace
} // namespace dr
