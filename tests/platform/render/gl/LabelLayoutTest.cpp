// World labels laid out on the screen: placed apart, inside the window, at a
// readable size, on a plate they stand out from; the canvas's own texts and
// panels stay put and keep the world labels off them.
#include "platform/render/gl/LabelLayout.h"

#include "platform/core/CanvasScaler.h"

#include "platform/render/gl/SharedFont.h"
#include "platform/render/gl/ViewProjection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dr {
namespace {

constexpr int kW = 360, kH = 640;

class LabelLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::SharedFont().Loaded()) GTEST_SKIP() << "no system font";
        frame.camera.position = {0, 0, 0};
        frame.camera.rotation = Quat{1, 0, 0, 0};
    }
    /// The world point at depth `depth` that the camera shows at window pixel
    /// (px, py), origin bottom-left.
    Vec3 WorldAt(float px, float py, float depth) const {
        const float halfH = depth * std::tan(frame.camera.fieldOfView * 0.5f * math::kDeg2Rad);
        const float halfW = halfH * kW / kH;
        return {(px / kW * 2 - 1) * halfW, (py / kH * 2 - 1) * halfH, depth};
    }
    /// World size whose line is `pixels` high at depth `depth`.
    float SizeFor(float pixels, float depth) const {
        return pixels / kH * 2 * depth * std::tan(frame.camera.fieldOfView * 0.5f * math::kDeg2Rad);
    }
    WorldText& Label(const std::string& text, Vec3 at, float size, int priority = 0) {
        WorldText& t = frame.worldTexts.emplace_back();
        t.text = text;
        t.position = at;
        t.size = size;
        t.priority = priority;
        return t;
    }
    void Place() {
        layout.Place(frame, test::SharedFont(), kW, kH, [](const std::string&) { return 7; });
    }
    const LabelLayout::Placed* Find(const std::string& text) const {
        for (const auto& l : layout.Labels())
            if (l.text == text) return &l;
        return nullptr;
    }
    static bool Overlap(const LabelLayout::Placed& a, const LabelLayout::Placed& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }
    RenderFrame frame;
    LabelLayout layout;
};

// "X2" and an obstacle's "2" anchored on the same spot: both are shown, apart;
// the one of higher priority keeps its anchor and the other steps aside.
TEST_F(LabelLayoutTest, LabelsOnTheSameSpotAreBothShownApartAndPriorityKeepsTheAnchor) {
    Label("2", WorldAt(180, 400, 10), SizeFor(30, 10));
    Label("X2", WorldAt(180, 400, 10), SizeFor(30, 10), 1);
    Place();
    const auto* gate = Find("X2");
    const auto* obstacle = Find("2");
    ASSERT_TRUE(gate && obstacle);
    EXPECT_FALSE(Overlap(*gate, *obstacle));
    EXPECT_NEAR(gate->x + gate->width / 2, 180, 0.5f);
    EXPECT_NEAR(gate->y + gate->height / 2, kH - 400, 0.5f);
    // Drawn as canvas plates and texts; nothing is left in the world.
    EXPECT_TRUE(frame.worldTexts.empty());
    EXPECT_EQ(frame.screenTexts.size(), 2u);
    EXPECT_EQ(frame.screenRects.size(), 2u);
}

// A label shown on the last frame keeps its spot when a nearer one comes
// onto it; on a layout with no past the nearer one takes the spot.
TEST_F(LabelLayoutTest, ALabelAlreadyShownKeepsItsSpot) {
    auto twoOnOneSpot = [this] {
        frame.worldTexts.clear();
        frame.screenTexts.clear();
        frame.screenRects.clear();
        Label("-3", WorldAt(180, 400, 10), SizeFor(24, 10));
        Label("+6", WorldAt(180, 400, 10), SizeFor(34, 10));
    };
    auto atAnchor = [this](const std::string& text) {
        const auto* l = Find(text);
        return l && std::abs(l->x + l->width / 2 - 180) < 0.5f && std::abs(l->y + l->height / 2 - (kH - 400)) < 0.5f;
    };
    twoOnOneSpot();
    Place();
    EXPECT_TRUE(atAnchor("+6")); // the nearer first
    EXPECT_FALSE(atAnchor("-3"));

    LabelLayout fresh;
    frame = RenderFrame{};
    frame.camera.position = {0, 0, 0};
    Label("-3", WorldAt(180, 400, 10), SizeFor(24, 10));
    fresh.Place(frame, test::SharedFont(), kW, kH, {});
    twoOnOneSpot();
    fresh.Place(frame, test::SharedFont(), kW, kH, {});
    layout = fresh;
    EXPECT_TRUE(atAnchor("-3")); // shown before: it stays
    EXPECT_FALSE(atAnchor("+6"));
    ASSERT_TRUE(Find("+6"));
    EXPECT_FALSE(Overlap(*Find("-3"), *Find("+6")));
}

// Sizes: a label is drawn between the readable minimum and the ceiling; one
// that would have to grow more than about three times is too far to show; one
// behind the camera or well outside the window is not shown; one at the edge
// slides inside.
TEST_F(LabelLayoutTest, SizeAndPlaceFollowTheAnchor) {
    struct Case {
        const char* name;
        float px, py, depth, linePixels;
        bool shown;
        float cap; // expected cap height (0: not checked)
    } cases[] = {
        {"readable as it is", 180, 320, 10, 24, true, 0},
        {"small, raised to the minimum", 180, 320, 10, 12, true, LabelLayout::kMinCapHeight},
        {"huge, held at the ceiling", 180, 320, 10, 120, true, LabelLayout::kMaxCapHeight},
        {"far away", 180, 320, 10, 4, false, 0},
        {"at the right edge", 358, 320, 10, 30, true, 0},
        {"at the top edge", 180, 639, 10, 30, true, 0},
        {"well outside", 180, 900, 10, 30, false, 0},
        {"behind the camera", 180, 320, -10, 30, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame = RenderFrame{};
        frame.camera.position = {0, 0, 0};
        Label("+12", WorldAt(c.px, c.py, std::abs(c.depth)) * (c.depth < 0 ? -1.0f : 1.0f),
              SizeFor(c.linePixels, std::abs(c.depth)));
        Place();
        const auto* l = Find("+12");
        ASSERT_EQ(l != nullptr, c.shown);
        if (!l) continue;
        EXPECT_GE(l->x, 0);
        EXPECT_GE(l->y, 0);
        EXPECT_LE(l->x + l->width, kW);
        EXPECT_LE(l->y + l->height, kH);
        EXPECT_GE(l->capHeight, LabelLayout::kMinCapHeight - 0.01f);
        EXPECT_LE(l->capHeight, LabelLayout::kMaxCapHeight + 0.01f);
        if (c.cap > 0) {
            EXPECT_NEAR(l->capHeight, c.cap, 0.01f);
        }
    }
}

// Dark label colours are drawn light on the plate; light ones keep their colour.
TEST_F(LabelLayoutTest, TextStaysReadableOnItsPlate) {
    const struct {
        Color given;
        bool kept;
    } cases[] = {{{0.1f, 0.1f, 0.1f, 1}, false}, {{0.3f, 0.3f, 0.35f, 1}, false}, {{1, 0.85f, 0.2f, 1}, true},
                 {{1, 1, 1, 1}, true}};
    float y = 100;
    for (const auto& c : cases) {
        Label(std::to_string(static_cast<int>(y)), WorldAt(180, y, 10), SizeFor(30, 10)).color = c.given;
        y += 100;
    }
    Place();
    ASSERT_EQ(layout.Labels().size(), 4u);
    for (const auto& l : layout.Labels()) EXPECT_GE(LabelLayout::Contrast(l.color, l.background), 4.5f) << l.text;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* l = Find(std::to_string(100 + 100 * static_cast<int>(i)));
        ASSERT_TRUE(l);
        const bool kept = l->color.r == cases[i].given.r && l->color.g == cases[i].given.g;
        EXPECT_EQ(kept, cases[i].kept) << i;
    }
}

// The HUD's texts are listed where they are drawn, with the panel behind them;
// a world label anchored on the HUD moves off it; an icon label draws its sprite.
TEST_F(LabelLayoutTest, TheCanvasStaysAndWorldLabelsKeepOffIt) {
    const CanvasScaler canvas(kW, kH);
    const float s = canvas.Scale();
    // A panel with a text on it at the top of the window (reference pixels).
    const ScreenRectArea hud{(180 - 60) / s, (640 - 60) / s, 120 / s, 40 / s};
    frame.screenRects.push_back({hud, {0.06f, 0.08f, 0.16f, 1}, 0, 0, 3});
    frame.screenTexts.push_back({"Level 6", hud, 20 / s, {1, 1, 1, 1}, TextAlign::Center,
                                 TextVerticalAlign::Middle, 0, {}, 3});
    frame.screenTexts.push_back({"loose", {0, 0, 100 / s, 40 / s}, 20 / s, {1, 1, 1, 1}, TextAlign::Center,
                                 TextVerticalAlign::Middle, 0, {}, 4});
    Label("X3", WorldAt(180, 600, 10), SizeFor(30, 10));
    Label("", WorldAt(100, 300, 10), SizeFor(30, 10)).icon = "no_pass";
    Place();
    const auto* level = Find("Level 6");
    const auto* gate = Find("X3");
    ASSERT_TRUE(level && gate);
    EXPECT_FALSE(level->world);
    EXPECT_TRUE(gate->world);
    EXPECT_GT(level->y, 20 - 1);
    EXPECT_LT(level->y + level->height, 60 + 1);
    EXPECT_FLOAT_EQ(level->background.r, 0.06f);
    EXPECT_EQ(Find("loose")->background.a, 0); // nothing of the canvas behind it
    EXPECT_FALSE(Overlap(*level, *gate));
    // The icon: a plate and the sprite on it, listed by its icon.
    bool icon = false;
    for (const auto& l : layout.Labels()) icon = icon || l.icon == "no_pass";
    EXPECT_TRUE(icon);
    bool sprite = false;
    for (const CanvasRect& r : frame.screenRects) sprite = sprite || r.spriteId == 7;
    EXPECT_TRUE(sprite);
}

TEST(LabelContrast, FollowsTheRelativeLuminanceRatio) {
    EXPECT_NEAR(LabelLayout::Contrast({1, 1, 1, 1}, {0, 0, 0, 1}), 21.0f, 0.01f);
    EXPECT_NEAR(LabelLayout::Contrast({0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}), 1.0f, 1e-5f);
    EXPECT_NEAR(LabelLayout::Contrast({1, 1, 1, 1}, {0.4627f, 0.4627f, 0.4627f, 1}), 4.54f, 0.02f);
    const Color over = LabelLayout::Over({0, 0, 0, 0.5f}, {1, 1, 1, 1});
    EXPECT_FLOAT_EQ(over.r, 0.5f);
}

} // namespace
} // namespace dr
