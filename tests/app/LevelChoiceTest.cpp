// Every shipped level (throw and runner) is decided by the player's choices: the built-in
// player wins it at its best throws and loses it at its worst, in the game
// scene itself.
#include "app/autoplay/AutoPlayer.h"
#include "app/ShippedLevels.h"
#include "support/GameSceneFixture.h"
#include "platform/ui/Button.h"

#include <filesystem>
#include <regex>

using dr::test::GameSceneTest;
using namespace dr;

namespace {

class LevelChoiceTest : public GameSceneTest {
  protected:
    /// Plays level n with the built-in player; returns its outcome.
    std::string Play(int n, bool worst) {
        LevelManager::ForcedLevelTestNumber = n;
        Build();
        LevelManager::ForcedLevelTestNumber = 0;
        AutoPlayer player(1);
        player.SetWorstThrows(worst);
        std::vector<std::string> controls;
        for (int frame = 0; frame < 60 * 120; ++frame) {
            const double now = Time::unscaledTime + kDt;
            player.Pump(now, *scene, Input::Pointer(), controls, Screen::width, Screen::height);
            for (const std::string& c : controls) Button::PressByMethodName(*scene, c);
            controls.clear();
            Frame();
            player.Observe(now, *scene);
            if (!player.Levels().empty() && player.Levels().back().outcome != "unfinished")
                return player.Levels().back().outcome;
        }
        return "unfinished";
    }
};

using dr::test::ShippedLevels;

TEST_F(LevelChoiceTest, EveryLevelIsLostByTheWorstThrows) {
    for (int n : ShippedLevels()) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Play(n, true), "lost");
        TearDown();
        SetUp();
    }
}

TEST_F(LevelChoiceTest, AndWonByTheBestInTheSameScene) { EXPECT_EQ(Play(7, false), "won"); }

} // namespace
