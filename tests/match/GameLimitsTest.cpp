// Levels and stored values at their limits: the level counter wraps in 32 bits
// without undefined behaviour, and an absurd starting pile makes at most the
// body cap of discs.
#include "match/BodyCaps.h"
#include "support/GameSceneFixture.h"
#include "platform/render/TextLabel.h"
#include "platform/ui/ScreenText.h"

#include <climits>

namespace dr::test {
namespace {

TEST_F(GameSceneTest, AWinAtTheLargestLevelWrapsTheCounter) {
    Prefs::SetInt("CurrentLevelIndex", INT_MAX);
    Build();
    StartPlay();
    ui()->GameWinScreenOn();
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), INT_MIN);
    RunFor(0.6f);
    const auto& events = AnalyticsReporter::Get().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["label"], std::to_string(INT_MIN) + "level");
}

TEST_F(GameSceneTest, ACounterBelowOnePlaysARandomTemplateAndShowsTheCounter) {
    for (int stored : {INT_MIN, 0}) {
        SCOPED_TRACE(stored);
        Prefs::SetInt("CurrentLevelIndex", stored);
        scene.reset();
        PhysicsSystem::Get().ResetWorld();
        AnalyticsReporter::Get().ClearEvents();
        Build();
        LevelManager* lm = LevelManager::Instance.Get();
        EXPECT_GE(lm->loadedTemplateNumber, 1);
        EXPECT_LT(lm->loadedTemplateNumber, lm->Maxlevels);
        EXPECT_FALSE(hammer()->balls.empty());
        EXPECT_EQ(lm->LevelText->GetText(), "Level " + std::to_string(stored));
    }
}

TEST_F(GameSceneTest, AHugeStartingPileMakesAtMostTheCapOfBodies) {
    UseLevelFile("HugePile.json");
    Build();
    EXPECT_EQ(hammer()->balls.size(), BodyCaps::kDiscsInFlight);
    Player* first = PlayerAt(0);
    EXPECT_EQ(first->DiscCounttxt->GetText(), "100000"); // the label keeps the true number
}

TEST_F(GameSceneTest, PuttingTheFirstDiscInTheHandCrossesNoGate) {
    // A gate stands between the pile and the thrower's hand: placing the disc
    // there by code is no throw, so nothing is credited before play.
    UseLevelFile("GateByTheHand.json");
    Build();
    RunFor(0.5f);
    EXPECT_EQ(gm()->currentGameState, GameStat::START);
    EXPECT_TRUE(hammer()->StackedBalls.empty());
    ASSERT_FALSE(hammer()->balls.empty());
    EXPECT_FALSE(hammer()->balls.front()->isUsed);
}

} // namespace
} // namespace dr::test
