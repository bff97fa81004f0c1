// Every shipped level, played by the built-in player at both phone shapes:
// on the start screen, at the start of every turn and in the aim view of every
// turn, the labels the player sees neither overlap nor leave the screen, their
// capitals are at least 12 px tall at 360 x 640 (scaled on larger screens) and
// their text stands out from what lies behind it by a contrast of 4.5 or more.
#include "app/AutoPlayFrame.h"
#include "app/RunnerHarness.h"
#include "app/autoplay/AutoPlayer.h"
#include "app/ShippedLevels.h"
#include "support/GameSceneFixture.h"
#include "platform/anim/Animator.h"
#include "platform/render/ScreenLabels.h"
#include "platform/ui/Button.h"

#include <algorithm>
#include <set>
#include <sstream>

using dr::test::GameSceneTest;
using namespace dr;

namespace {

struct Size {
    int width, height;
};

std::string Describe(const ScreenLabel& l) {
    std::ostringstream s;
    s << '"' << (l.icon.empty() ? l.text : "icon " + l.icon) << "\" at [" << l.x << ", " << l.y << ", " << l.width
      << ", " << l.height << "]";
    return s.str();
}

class LabelLayoutEndToEndTest : public GameSceneTest {
  protected:
    /// Checks the labels of the current frame; `moment` names it in failures.
    void CheckLabels(const Size& size, const std::string& moment) {
        ++m_checked;
        const std::vector<ScreenLabel> labels = VisibleLabels(*scene, size.width, size.height);
        const float unit = std::min(size.width / 360.0f, size.height / 640.0f);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const ScreenLabel& a = labels[i];
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= size.width && a.y + a.height <= size.height)
                << moment << ": " << Describe(a) << " leaves the screen";
            EXPECT_GE(a.capHeight, 12.0f * unit - 0.05f) << moment << ": " << Describe(a) << " is too small";
            ASSERT_GT(a.background.a, 0) << moment << ": " << Describe(a) << " has nothing behind it";
            EXPECT_GE(ContrastRatio(a.color, a.background), 4.5f)
                << moment << ": " << Describe(a) << " has too little contrast";
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const ScreenLabel& b = labels[j];
                const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                     b.y < a.y + a.height;
                EXPECT_FALSE(overlap) << moment << ": " << Describe(a) << " overlaps " << Describe(b);
            }
        }
    }

    /// Plays level n to its end at `size`, checking the start screen and every turn.
    void PlayAndCheck(int n, const Size& size) {
        Screen::width = size.width;
        Screen::height = size.height;
        LevelManager::ForcedLevelTestNumber = n;
        Build();
        LevelManager::ForcedLevelTestNumber = 0;
        const std::string level = "level " + std::to_string(n) + " at " + std::to_string(size.width) + "x" +
                                  std::to_string(size.height);
        AutoPlayer player(1);
        int turn = 0;
        bool turnChecked = false, aimChecked = false;
        double pressedAt = -1;
        for (int frame = 0; frame < 60 * 120; ++frame) {
            dr::test::AutoPlayFrame(*scene, player, kDt, [this] { Frame(); });
            const double now = Time::unscaledTime;
            if (frame == 10) CheckLabels(size, level + ", start screen");

            GameManager* g = gm();
            HammerController* h = hammer();
            if (!g || !h || g->currentGameState != GameStat::PLAYING) continue;
            const bool ready = !h->isBallFired && !h->isMoving && !g->isPlayerMoving && !h->balls.empty();
            const bool held = Input::Pointer().GetHeld();
            if (ready && !held && !turnChecked) {
                CheckLabels(size, level + ", start of turn " + std::to_string(turn + 1));
                turnChecked = true;
            }
            if (held && pressedAt < 0) pressedAt = now;
            CameraAnimator* director = CameraAnimator::Instance.Get();
            const bool aiming = director && director->Cameraanimator &&
                                director->Cameraanimator->GetCurrentStateName() == "Aim";
            if (held && aiming && !aimChecked && now - pressedAt > 0.6) {
                CheckLabels(size, level + ", aim of turn " + std::to_string(turn + 1));
                aimChecked = true;
            }
            if (h->isBallFired && (turnChecked || aimChecked)) {
                ++turn;
                turnChecked = aimChecked = false;
                pressedAt = -1;
            }
            if (!player.Levels().empty() && player.Levels().back().outcome != "unfinished") break;
        }
    }

    int m_checked = 0;
};

class EveryShippedLevel : public LabelLayoutEndToEndTest, public ::testing::WithParamInterface<Size> {};

TEST_P(EveryShippedLevel, KeepsItsLabelsApartOnScreenAndReadable) {
    for (int n : dr::test::ShippedLevels()) {
        SCOPED_TRACE(n);
        PlayAndCheck(n, GetParam());
        TearDown();
        SetUp();
    }
    // The start screens and at least two turns of each throw level were seen.
    EXPECT_GT(m_checked, static_cast<int>(dr::test::ShippedLevels().size()) * 3);
}

// The two phone shapes: 9:16 at the size the text minimum is set for, and 9:19.5.
INSTANTIATE_TEST_SUITE_P(Shapes, EveryShippedLevel, ::testing::Values(Size{360, 640}, Size{540, 1170}),
                         [](const ::testing::TestParamInfo<Size>& shape) {
                             return std::to_string(shape.param.width) + "x" + std::to_string(shape.param.height);
                         });

} // namespace

namespace {

// The runner's dump lists the labels of its last frame in pixels of the size
// it ran at: the same screen at a taller size keeps every label on it.
TEST(LabelDumpEndToEndTest, TheDumpListsTheVisibleLabelsInPixelsOfTheGivenSize) {
    const nlohmann::json aim = {{"events",
                                 {{{"t", 0.5}, {"type", "control"}, {"name", "TapToPlay"}},
                                  {{"t", 1.5}, {"type", "down"}, {"x", 0.5}, {"y", 0.35}},
                                  {{"t", 1.6}, {"type", "move"}, {"x", 0.5}, {"y", 0.3}}}}};
    for (const auto& [w, h] : {std::pair{540, 960}, std::pair{540, 1170}}) {
        SCOPED_TRACE(h);
        dr::test::RunnerHarness harness;
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const auto r = harness.Run(
            {"--level", "6", "--size", size, "--seconds", "2.5", "--replay", harness.WriteReplay("aim.json", aim)});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_TRUE(r.dump["labels"].is_array());
        std::set<std::string> texts;
        for (const auto& l : r.dump["labels"]) {
            texts.insert(l["text"].get<std::string>());
            ASSERT_EQ(l["rect"].size(), 4u);
            const double x = l["rect"][0], y = l["rect"][1], lw = l["rect"][2], lh = l["rect"][3];
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + lw, w);
            EXPECT_LE(y + lh, h);
        }
        // The HUD, the thrower's pile and the first row of gates (level 6: +2, X2, +6).
        for (const char* t : {"Level 6", "5", "+2", "X2", "+6"}) EXPECT_TRUE(texts.count(t)) << t;
        // The level label sits at the top, the thrower's pile below the gates.
        double levelY = -1, pileY = -1, gateY = -1;
        for (const auto& l : r.dump["labels"]) {
            if (l["text"] == "Level 6") levelY = l["rect"][1];
            if (l["text"] == "5") pileY = l["rect"][1];
            if (l["text"] == "X2") gateY = l["rect"][1];
        }
        EXPECT_LT(levelY, h * 0.1);
        EXPECT_LT(gateY, pileY);
    }
}

} // namespace
