/*
 * Builds small UI scenes in code or from JSON and checks where rectangles land, which button a
 * press reaches and where line points lie. Rectangles resolve in reference units, 1080 x 1920 from
 * the bottom left, while presses arrive in screen pixels. A press finds its Button by position or
 * by method name, and the Button calls that method on its target Recorder; the shared Journal then
 * shows the call.
 */
#include "platform/CoreTestComponents.h"
#include "platform/PlatformFrameFixture.h"
#include "platform/render/LineRenderer.h"
#include "platform/scene/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"
#include "platform/ui/ScreenText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dr;
using dr::test::Journal;
using dr::test::Recorder;

namespace {

// Entries are matched whole, as in "gm:Ping", so a Recorder with another label does not count.
int PingsOf(const std::string& label) {
    return static_cast<int>(std::count(Journal().begin(), Journal().end(), label + ":Ping"));
}

class UiDataTest : public dr::test::PlatformFrameFixture {
  protected:
    void SetUp() override {
        PlatformFrameFixture::SetUp();
        // The Journal is not part of the scene: calls left from an earlier test would be counted
        // by PingsOf.
        Journal().clear();
    }
    ScreenRect* MakeRect(const char* name, Transform* parent, Vec2 aMin, Vec2 aMax, Vec2 pos, Vec2 size,
                         Vec2 pivot = {0.5f, 0.5f}) {
        auto* r = scene.CreateObject(name, parent)->AddComponent<ScreenRect>();
        r->anchorMin = aMin;
        r->anchorMax = aMax;
        r->anchoredPosition = pos;
        r->sizeDelta = size;
        r->pivot = pivot;
        return r;
    }
    // Anchors and pivot are all zero, so pos is the button's bottom-left corner, measured from
    // that of the nearest rect above it or of the canvas.
    Button* MakeButton(const char* name, Transform* parent, Vec2 pos, Vec2 size, Recorder* target, const char* method) {
        ScreenRect* r = MakeRect(name, parent, {0, 0}, {0, 0}, pos, size, {0, 0});
        auto* b = r->GetGameObject()->AddComponent<Button>();
        b->target = target;
        b->method = method;
        return b;
    }
};

} // namespace

TEST_F(UiDataTest, ScreenRectAnchoring) {
    struct Case {
        const char* name;
        Vec2 aMin, aMax, pos, size, pivot;
        Rect expected;
    };
    // Size is the anchor span times the canvas, plus sizeDelta; the corner is the anchor point
    // plus pos, minus pivot times size. "Top right corner" gives x = 1080 - 20 - 100 = 960 and y =
    // 1920 - 30 - 50 = 1840. "Full stretch" is 1080 - 40 = 1040 wide and centred, which leaves 20
    // on each side.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {0.5f, 0.5f}, {440, 910, 200, 100}},
        {"top right corner", {1, 1}, {1, 1}, {-20, -30}, {100, 50}, {1, 1}, {960, 1840, 100, 50}},
        {"bottom left, pivot in its corner", {0, 0}, {0, 0}, {10, 20}, {100, 50}, {0, 0}, {10, 20, 100, 50}},
        {"full stretch with margins", {0, 0}, {1, 1}, {0, 0}, {-40, -80}, {0.5f, 0.5f}, {20, 40, 1040, 1840}},
        {"top bar", {0, 1}, {1, 1}, {0, -50}, {0, 100}, {0.5f, 0.5f}, {0, 1820, 1080, 100}},
        {"offset pivot moves the box", {0.5f, 0}, {0.5f, 0}, {0, 100}, {300, 200}, {0, 1}, {540, -100, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRect* r = MakeRect("R", nullptr, c.aMin, c.aMax, c.pos, c.size, c.pivot);
        EXPECT_EQ(r->WorldRect(), c.expected);
        Destroy(r->GetGameObject());
    }
}

TEST_F(UiDataTest, NestedRectsResolveAgainstTheirParentAndTheCanvasWidens) {
    ScreenRect* panel = MakeRect("Panel", nullptr, {0, 0}, {1, 0.5f}, {0, 0}, {0, 0});
    Transform* plain = scene.CreateObject("Group", panel->GetTransform())->GetTransform(); // no rect of its own
    ScreenRect* label = MakeRect("Label", plain, {1, 1}, {1, 1}, {-10, -10}, {200, 80}, {1, 1});
    EXPECT_EQ(panel->WorldRect(), (Rect{0, 0, 1080, 960}));
    EXPECT_EQ(label->ParentScreenRect(), panel);
    // The panel's top right corner is (1080, 960), so x = 1080 - 10 - 200 = 870 and y = 960 - 10 -
    // 80 = 870.
    EXPECT_EQ(label->WorldRect(), (Rect{870, 870, 200, 80}));
    // A window wider than 9:16 widens the canvas; right-anchored elements follow the edge.
    Screen::width = 1080;
    // The canvas keeps its height of 1920 and takes the window's ratio: 1920 * 1080 / 960 = 2160
    // wide. The label's x becomes 2160 - 10 - 200 = 1950.
    Screen::height = 960;
    EXPECT_EQ(ScreenRect::CanvasRect(), (Rect{0, 0, 2160, 1920}));
    EXPECT_EQ(label->WorldRect(), (Rect{1950, 870, 200, 80}));
}

TEST_F(UiDataTest, PressByMethodNameUsesTheFirstPressableButton) {
    auto* target = scene.CreateObject("Manager")->AddComponent<Recorder>();
    target->label = "gm";
    Transform* canvas = scene.CreateObject("Canvas")->GetTransform();
    // Hidden and Locked come first and name the same method, so finding Live shows that inactive
    // and non-interactable buttons are skipped.
    Button* hidden = MakeButton("Hidden", canvas, {0, 0}, {10, 10}, target, "Ping");
    hidden->GetGameObject()->SetActive(false);
    Button* locked = MakeButton("Locked", canvas, {0, 0}, {10, 10}, target, "Ping");
    locked->interactable = false;
    Button* live = MakeButton("Live", canvas, {0, 0}, {10, 10}, target, "Ping");
    EXPECT_EQ(Button::FindByMethodName(scene, "Ping"), live);
    EXPECT_TRUE(Button::PressByMethodName(scene, "Ping"));
    EXPECT_EQ(PingsOf("gm"), 1);
    EXPECT_EQ(live->PressCount(), 1);
    EXPECT_EQ(hidden->PressCount() + locked->PressCount(), 0);
    EXPECT_FALSE(Button::PressByMethodName(scene, "TapToPlay"));
    EXPECT_TRUE(errors.empty());
    // A method the target does not have: one engine error line.
    live->method = "Missing";
    EXPECT_FALSE(live->Press());
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UiDataTest, HitTestFindsTheTopMostButtonAndImagesAboveBlockIt) {
    auto* target = scene.CreateObject("Manager")->AddComponent<Recorder>();
    Transform* canvas = scene.CreateObject("Canvas")->GetTransform();
    // In reference units Below spans x 100 to 500 and Above 300 to 700, both y 100 to 300. Pixel
    // (75, 100) is (150, 200), in Below alone; (200, 100) is (400, 200), in both.
    Button* below = MakeButton("Below", canvas, {100, 100}, {400, 200}, target, "Ping");
    Button* above = MakeButton("Above", canvas, {300, 100}, {400, 200}, target, "Ping");
    // An icon inside the top button counts as the button.
    ScreenRect* icon = MakeRect("Icon", above->GetTransform(), {0, 0}, {0, 0}, {10, 10}, {50, 50}, {0, 0});
    icon->GetGameObject()->AddComponent<ScreenImage>();
    // Screen pixels are half the reference pixels on a 540 x 960 screen.
    EXPECT_EQ(Button::HitTest(scene, {75, 100}), below);
    EXPECT_EQ(Button::HitTest(scene, {200, 100}), above); // both: the later one is on top
    EXPECT_EQ(Button::HitTest(scene, {160, 60}), above);  // on the icon
    EXPECT_EQ(Button::HitTest(scene, {10, 10}), nullptr);
    above->GetGameObject()->SetActive(false);
    EXPECT_EQ(Button::HitTest(scene, {200, 100}), below);
    // A full-screen panel drawn later catches the press.
    ScreenRect* panel = MakeRect("Panel", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* img = panel->GetGameObject()->AddComponent<ScreenImage>();
    EXPECT_EQ(Button::HitTest(scene, {75, 100}), nullptr);
    img->raycastTarget = false;
    EXPECT_EQ(Button::HitTest(scene, {75, 100}), below);
    EXPECT_TRUE(Button::PressAt(scene, {75, 100}));
    EXPECT_EQ(below->PressCount(), 1);
}

TEST_F(UiDataTest, ButtonBindingFromATemplate) {
    const char* json = R"({"name": "Screens", "components": [{"type": "Recorder", "label": "ui"}],
      "children": [{"name": "Play", "components": [
         {"type": "ScreenRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "sizeDelta": [400, 120]},
         {"type": "ScreenImage", "color": "#ffcc00", "cornerRadius": 24},
         {"type": "ScreenText", "text": "TAP TO PLAY", "fontSize": 64, "alignment": "Center"},
         {"type": "Button", "target": {"ref": "", "type": "Recorder"}, "method": "Ping"}]}]})";
    std::string error;
    auto tmpl = Template::Parse(nlohmann::json::parse(json), "screens.json", error);
    ASSERT_TRUE(tmpl) << error;
    GameObject* root = tmpl->Instantiate(scene);
    auto* text = root->GetTransform()->Find("Play")->GetComponent<ScreenText>();
    EXPECT_EQ(text->GetText(), "TAP TO PLAY");
    // Pixel (270, 10) is (540, 20) in reference units, just above the middle of the bottom edge,
    // where Play is anchored. The ping under "ui" shows that the target was bound to the root's
    // Recorder.
    EXPECT_TRUE(Button::PressAt(scene, {270, 10}));
    EXPECT_EQ(PingsOf("ui"), 1);
}

TEST_F(UiDataTest, LinePositionsAndLocalSpace) {
    Transform* t = scene.CreateObject("Line")->GetTransform();
    t->SetPosition({0, 0, 5});
    auto* line = t->GetGameObject()->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    line->SetPosition(1, {1, 0, 0});
    EXPECT_EQ(line->GetPositionCount(), 2);
    // Points count as world positions by default, so the object's z of 5 is ignored; with
    // useWorldSpace off, the same stored point is offset by it.
    EXPECT_EQ(line->WorldPositions()[1], Vec3(1, 0, 0));
    line->useWorldSpace = false;
    EXPECT_EQ(line->WorldPositions()[1], Vec3(1, 0, 5));
    // With two points the valid indices are 0 and 1; index 2 logs an error and does not grow the
    // line.
    line->SetPosition(2, {9, 9, 9});
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(line->GetPositionCount(), 2);
    EXPECT_EQ(line->EndWidth(), line->startWidth);
}
