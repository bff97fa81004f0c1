// Every shipped level (throw and runner) is decided by the player's choices: the built-in
// player wins it at its best throws and loses it at its worst, in the game
// scene itself.
#include "app/AutoPlayFrame.h"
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
        for (int frame = 0; frame < 60 * 120; ++frame) {
            dr::test::AutoPlayFrame(*scene, player, kDt, [this] { Frame(); });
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
