// Window input as the game view hands it to the pointer and the recorder: SDL's
// mouse events made up from touches are dropped, only the left button and
// touches press, the first source down is the primary pointer, and only the
// primary pointer's events are recorded.
#include "EngineTest.h"
#include "app/SceneGameView.h"

#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/PointerInput.h"
#include "platform/input/ReplayRecorder.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

PointerEvent Ev(PointerEvent::Phase phase, float x, float y, bool touch = false, std::int64_t id = 1,
                bool synthetic = false) {
    PointerEvent e;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.touch = touch;
    e.id = id;
    e.synthetic = synthetic;
    return e;
}

class SceneGameViewInputTest : public dr::test::EngineTest {
  protected:
    void Feed(const PointerEvent& e) { view.HandlePointer(e, pointer, &recorder); }

    SceneGameView view;
    PointerInput pointer;
    ReplayRecorder recorder;
};

TEST_F(SceneGameViewInputTest, SyntheticAndOtherButtonsDoNotPress) {
    using P = PointerEvent::Phase;
    Feed(Ev(P::Down, 100, 100, false, 1, true)); // made up from a touch
    Feed(Ev(P::Down, 100, 100, false, 3));       // right button
    Feed(Ev(P::Down, 100, 100, false, 2));       // middle button
    pointer.BeginFrame();
    EXPECT_FALSE(pointer.GetPressed());
    EXPECT_FALSE(pointer.GetHeld());
    EXPECT_TRUE(recorder.Events().empty());

    Feed(Ev(P::Down, 54, 96, false, 1));
    pointer.BeginFrame();
    EXPECT_TRUE(pointer.GetPressed());
    EXPECT_EQ(pointer.Position(), Vec2(54, 96));
    ASSERT_EQ(recorder.Events().size(), 1u);
    EXPECT_EQ(recorder.Events()[0].type, ReplayEvent::Type::Down);
    EXPECT_NEAR(recorder.Events()[0].x, 0.1, 1e-9);
    EXPECT_NEAR(recorder.Events()[0].y, 0.1, 1e-9);
}

TEST_F(SceneGameViewInputTest, FirstTouchIsPrimaryAndTheOnlyOneRecorded) {
    using P = PointerEvent::Phase;
    Time::unscaledTime = 1.5;
    Feed(Ev(P::Down, 100, 200, true, 7));
    Feed(Ev(P::Down, 400, 800, true, 8)); // second finger
    Feed(Ev(P::Move, 420, 820, true, 8));
    Feed(Ev(P::Up, 420, 820, true, 8));
    Time::unscaledTime = 1.6;
    Feed(Ev(P::Move, 120, 180, true, 7));
    pointer.BeginFrame();
    EXPECT_TRUE(pointer.GetPressed());
    EXPECT_EQ(pointer.Position(), Vec2(120, 180));
    Feed(Ev(P::Up, 120, 180, true, 7));
    pointer.BeginFrame();
    EXPECT_TRUE(pointer.GetReleased());

    const auto& ev = recorder.Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].type, ReplayEvent::Type::Down);
    EXPECT_DOUBLE_EQ(ev[0].t, 1.5);
    EXPECT_EQ(ev[1].type, ReplayEvent::Type::Move);
    EXPECT_DOUBLE_EQ(ev[1].t, 1.6);
    EXPECT_EQ(ev[2].type, ReplayEvent::Type::Up);

    // Hover moves with nothing held reach the pointer but are not recorded.
    Feed(Ev(P::Move, 10, 10, false, 0));
    pointer.BeginFrame();
    EXPECT_EQ(pointer.Position(), Vec2(10, 10));
    EXPECT_EQ(recorder.Events().size(), 3u);
}

} // namespace
} // namespace dr
