// Tweens whose duration lies within the time tolerance: a loop that short
// used to spin for ever in one frame. They play as instant tweens.
#include "platform/PlatformFrameFixture.h"
#include "platform/anim/Tween.h"
#include "platform/anim/TweenManager.h"

#include <gtest/gtest.h>

#include <limits>

using namespace dr;

namespace {

class TweenLimitsTest : public dr::test::PlatformFrameFixture {};

TEST_F(TweenLimitsTest, LoopsWithinTheTimeToleranceEndAtOnce) {
    const float durations[] = {1e-5f, 5e-6f, 1e-9f, std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::quiet_NaN()};
    for (float d : durations) {
        SCOPED_TRACE(d);
        TweenManager::Get().Clear();
        float value = -1;
        int completes = 0;
        tween::DoFloat(0, 1, d, [&](float v) { value = v; }).SetLoops(1000000).OnComplete([&] { ++completes; });
        Frames(1, 1.0f / 60.0f);
        EXPECT_EQ(value, 1.0f);
        EXPECT_EQ(completes, 1);
    }
}

TEST_F(TweenLimitsTest, EndlessShortLoopsKeepAnsweringEveryFrame) {
    float value = -1;
    TweenHandle h = tween::DoFloat(0, 1, 1e-6f, [&](float v) { value = v; }).SetLoops(-1, LoopType::Yoyo);
    Frames(10, 1.0f);
    EXPECT_TRUE(h.IsActive());
    EXPECT_GE(value, 0.0f);
}

} // namespace
