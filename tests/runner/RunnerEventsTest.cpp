// The scene's entry points of runner mode: the slide start (InputManager) and
// the path events (SlinePath).
#include "runner/InputManager.h"
#include "runner/SlinePath.h"

#include "course/SpinnerBlock.h"
#include "support/RunnerFixture.h"

namespace dr::test {
namespace {

// Calls the runner's drag and path entry points directly on components added to the fixture's
// scene, then checks the game state, the follower and the captured log. SetUp publishes both
// components through their Instance slots after the base fixture has run its single frame, so a
// test begins before any frame has included them.
class RunnerEventsTest : public RunnerFixture {
  protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        GameObject* o = scene.CreateObject("Events");
        input = o->AddComponent<InputManager>();
        InputManager::Instance = input;
        path = o->AddComponent<SlinePath>();
        SlinePath::Instance = path;
    }
    int Logs(const std::string& prefix) const {
        // Matches only lines that begin with the prefix, so text logged after it does not matter.
        // Error lines go to a separate list and are not counted.
        return static_cast<int>(
            std::count_if(infos.begin(), infos.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    InputManager* input = nullptr;
    SlinePath* path = nullptr;
};

TEST_F(RunnerEventsTest, SlideStartsPlayAboveOneTenthInTheSlideModeOnly) {
    struct Case {
        StartButton mode;
        GameStat state;
        Vec2 drag;
        GameStat after;
        int logs;
    };
    // Length decides, not direction: (0, -0.12) starts play, while exactly 0.1 is logged but
    // leaves the state at START.
    for (Case c : {Case{StartButton::SLIDE, GameStat::START, {0.15f, 0}, GameStat::TRANSITION, 1},
                   Case{StartButton::SLIDE, GameStat::START, {0.1f, 0}, GameStat::START, 1},
                   Case{StartButton::SLIDE, GameStat::START, {0, -0.12f}, GameStat::TRANSITION, 1},
                   Case{StartButton::SIMPLE, GameStat::START, {5, 0}, GameStat::START, 0},
                   Case{StartButton::SLIDE, GameStat::PLAYING, {0.15f, 0}, GameStat::PLAYING, 0},
                   Case{StartButton::SLIDE, GameStat::PLAYING, {0.2f, 0}, GameStat::PLAYING, 1},
                   Case{StartButton::SLIDE, GameStat::OVER, {5, 0}, GameStat::OVER, 0}}) {
        // Without this, lines from earlier cases would add to the count expected for this one.
        infos.clear();
        ui->currentStartButton = c.mode;
        gm->currentGameState = c.state;
        input->DragInput(c.drag);
        EXPECT_EQ(gm->currentGameState, c.after) << c.drag.x << "," << c.drag.y;
        EXPECT_EQ(Logs("draging Mag"), c.logs) << c.drag.x << "," << c.drag.y;
    }
}

TEST_F(RunnerEventsTest, StopPlayerMovementStopsToFireWithTheSpinnerView) {
    // The fixture's frame has already started the walk; this makes the later false a real change.
    ASSERT_TRUE(follower->IsFollowing());
    path->StopPlayerMovement();
    EXPECT_FALSE(follower->IsFollowing());
    EXPECT_EQ(runner->playerState, playerState::Fire);
    EXPECT_EQ(Logs("StopPlayerMovement"), 1);
}

TEST_F(RunnerEventsTest, CollectCoinRunsTheCollectionOnThePath) {
    GameObject* b = scene.CreateObject("Block");
    auto* block = b->AddComponent<SpinnerBlock>();
    block->isSettale = true;
    path->CollectCoin(block);
    EXPECT_EQ(Logs("CollectCoin"), 1);
    EXPECT_FALSE(follower->IsFollowing());
    path->CollectCoin(nullptr); // no block: logged, nothing else
    // 62 frames at 1/60 s is about 1.03 s, by which time the follower must be moving again.
    Frames(62);
    EXPECT_TRUE(follower->IsFollowing());
}

TEST_F(RunnerEventsTest, WinTheGameSwitchesOnTheWinParticles) {
    // Created inactive, so being active at the end can only come from the call.
    GameObject* confetti = scene.CreateObject("Confetti", nullptr, false);
    levelData->WinParticles = {confetti};
    path->WinTheGame();
    EXPECT_EQ(Logs("Win the Game"), 1);
    EXPECT_TRUE(confetti->IsActiveSelf());
}

} // namespace
} // namespace dr::test
