// Drag events reach the bound drag methods in hundredths of the screen width.
#include "platform/DragEvents.h"

#include "platform/PlatformFrameFixture.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

namespace dr::test {
namespace {

class DragProbe : public Component {
  public:
    std::vector<Vec2> got;
    void OnDrag(Vec2 v) { got.push_back(v); }
};

// Makes the method reachable by the string a binding carries. No other name is registered, so a
// binding to "Missing" cannot be resolved.
DR_COMPONENT(DragProbe) { t.DragMethod("OnDrag", &DragProbe::OnDrag); }

class DragEventsTest : public PlatformFrameFixture {
  protected:
    void SetUp() override {
        PlatformFrameFixture::SetUp();
        Input::Pointer().Reset();
        // The pointer starts a new frame inside the scene's input hook, so each RunFrame sees just
        // the movement fed since the one before.
        scene.GetHooks().input = [] { Input::Pointer().BeginFrame(); };
        GameObject* o = scene.CreateObject("Input");
        probe = o->AddComponent<DragProbe>();
        events = o->AddComponent<DragEvents>();
        // The second binding names an unregistered method on purpose: it must produce an error
        // line without keeping the first binding from its drag.
        events->bindings = {DragBinding{probe, "OnDrag"}, DragBinding{probe, "Missing"}};
    }
    void TearDown() override {
        // The pointer is shared by the whole process, so a finger left down here would still be
        // down in the next test.
        Input::Pointer().Reset();
        PlatformFrameFixture::TearDown();
    }
    DragProbe* probe = nullptr;
    DragEvents* events = nullptr;
};

TEST_F(DragEventsTest, DragsArriveInHundredthsOfTheScreenWidthOnBothAxes) {
    Input::Pointer().Drag(270, -96); // half the width of 540, a tenth of the height of 960
    Frames(1);
    ASSERT_EQ(probe->got.size(), 1u);
    EXPECT_FLOAT_EQ(probe->got[0].x, 50);
    // The vertical drag is divided by the width too, giving about -17.8; dividing by the height
    // would give -10.
    EXPECT_FLOAT_EQ(probe->got[0].y, -96.0f / 540.0f * 100.0f);
    EXPECT_EQ(errors.size(), 1u) << "the unbound method is reported";

    Screen::width = 1080; // the same swipe fraction on a wider screen gives the same units
    Input::Pointer().Drag(540, 0);
    Frames(1);
    ASSERT_EQ(probe->got.size(), 2u);
    EXPECT_FLOAT_EQ(probe->got[1].x, 50);
}

TEST_F(DragEventsTest, AHeldFingerDragsByItsMovementAndARestingOneNotAtAll) {
    Input::Pointer().Down(100, 100);
    Frames(5);
    EXPECT_TRUE(probe->got.empty());
    Input::Pointer().Move(127, 100);
    Frames(1);
    ASSERT_EQ(probe->got.size(), 1u);
    // The finger moved 27 pixels, and 27 / 540 * 100 = 5. The later frames without movement add no
    // further drag.
    EXPECT_FLOAT_EQ(probe->got[0].x, 5);
    Frames(3);
    EXPECT_EQ(probe->got.size(), 1u);
}

} // namespace
} // namespace dr::test
