// Match flow on the real game scene: level build, start of play, pointer routing,
// turn timing and the end of a level.
#include "support/GameSceneFixture.h"

#include "platform/anim/Animator.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/Assets.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/ScreenText.h"

#include <cmath>

using namespace dr;
using dr::test::GameSceneTest;

namespace {

float YawTowards(Transform* from, Transform* to) {
    const Vec3 d = to->GetPosition() - from->GetPosition();
    return math::Angle(from->Forward(), math::Normalize(Vec3{d.x, 0, d.z}));
}

} // namespace

TEST_F(GameSceneTest, FreshInstallBuildsTemplateOneWithFacedPlayersAndStartingPile) {
    Build();
    ASSERT_TRUE(gm());
    LevelManager* lm = LevelManager::Instance.Get();
    ASSERT_TRUE(lm);
    EXPECT_EQ(lm->loadedTemplateNumber, 1);
    EXPECT_EQ(lm->LevelText->GetText(), "Level 1");
    ASSERT_EQ(gm()->allPlayers.size(), 3u);
    Transform* p0 = gm()->allPlayers[0].Get();
    Transform* p1 = gm()->allPlayers[1].Get();
    Transform* p2 = gm()->allPlayers[2].Get();
    EXPECT_LT(YawTowards(p1, p0), 0.5f);
    // The last player stands one unit above the coin fire spot and no longer carries a disc holder.
    const Vec3 fire = LevelDetails::Instance->LastCoinFirePosition->GetPosition();
    EXPECT_TRUE(math::Approximately(p2->GetPosition(), fire + Vec3{0, 1, 0}));
    EXPECT_FALSE(PlayerAt(2)->DiscParentTrans->GetGameObject()->IsActiveSelf());
    // Starting pile: five discs, the first in player 0's hand, the label written.
    ASSERT_EQ(hammer()->balls.size(), 5u);
    EXPECT_EQ(hammer()->balls[0]->GetTransform()->GetParent(), PlayerAt(0)->HandParent.Get());
    EXPECT_EQ(PlayerAt(0)->DiscCounttxt->GetText(), "5");
    // The first set-up placed the launcher at player 0 and aims at player 1.
    EXPECT_TRUE(math::Approximately(hammer()->point3, p1->GetPosition() + gm()->BombOffsetPosition));
    ASSERT_FALSE(AnalyticsReporter::Get().Events().empty());
    EXPECT_EQ(AnalyticsReporter::Get().Events().front()["label"], "level 1");
    EXPECT_EQ(gm()->currentGameState, GameStat::START);
    // Its no-discs exit at START changed nothing.
    EXPECT_FALSE(Obj("UI/GameOverScreen")->IsActiveSelf());
}

TEST_F(GameSceneTest, StoredCounterAtOrAboveMaxlevelsPicksARandomTemplateButShowsTheCounter) {
    Prefs::SetInt("CurrentLevelIndex", 12);
    Build();
    LevelManager* lm = LevelManager::Instance.Get();
    EXPECT_GE(lm->loadedTemplateNumber, 1);
    EXPECT_LT(lm->loadedTemplateNumber, lm->Maxlevels);
    EXPECT_EQ(lm->LevelText->GetText(), "Level 12");
    EXPECT_EQ(AnalyticsReporter::Get().Events().front()["label"], "level 12");
}

TEST_F(GameSceneTest, TapToPlayGoesThroughTransitionAndSwapsScreensAtTheEndDelay) {
    Build();
    ASSERT_TRUE(Button::PressByMethodName(*scene, "TapToPlay"));
    EXPECT_EQ(gm()->currentGameState, GameStat::TRANSITION);
    RunFor(0.1f);
    EXPECT_EQ(gm()->currentGameState, GameStat::TRANSITION);
    RunFor(0.15f);
    EXPECT_EQ(gm()->currentGameState, GameStat::PLAYING);
    EXPECT_TRUE(Obj("UI/StartScreen")->IsActiveSelf());
    RunFor(0.3f);
    EXPECT_FALSE(Obj("UI/StartScreen")->IsActiveSelf());
    EXPECT_TRUE(Obj("UI/GamePlayScreen")->IsActiveSelf());
    // A second tap in another state changes nothing (the button is gone with its screen anyway).
    ui()->TapToPlay();
    EXPECT_EQ(gm()->currentGameState, GameStat::PLAYING);
    EXPECT_EQ(CameraAnimator::Instance->Cameraanimator->CrossFadeCount("Play"), 1);
}

TEST_F(GameSceneTest, PressFrameRunsMouseDownOnceThenMouseDrag) {
    Build();
    StartPlay();
    Animator* cam = CameraAnimator::Instance->Cameraanimator.Get();
    Animator* thrower = PlayerAt(0)->PlayerAnimator.Get();
    Press(270, 480);
    Frame();
    EXPECT_EQ(thrower->TriggerCount("StreachIn"), 1);
    EXPECT_EQ(cam->CrossFadeCount("Aim"), 1);
    EXPECT_FLOAT_EQ(Time::timeScale, 0.5f); // the drag ran on the press frame
    EXPECT_TRUE(gm()->IsDown());
    MoveTo(270, 400);
    Frame();
    Frame();
    EXPECT_EQ(thrower->TriggerCount("StreachIn"), 1);
    EXPECT_EQ(cam->CrossFadeCount("Aim"), 1);
    Release();
    Frame();
    EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
    EXPECT_TRUE(hammer()->isBallFired);
    EXPECT_FALSE(gm()->IsDown());
}

TEST_F(GameSceneTest, VolleyCrossingNothingEndsInGameOverWithTheLevelLabel) {
    UseLevelFile("NoGates.json");
    Build();
    StartPlay();
    Throw();
    ASSERT_TRUE(RunUntil([this] { return gm()->currentGameState == GameStat::OVER; }, 6));
    EXPECT_TRUE(Obj("UI/GameOverScreen")->IsActiveSelf());
    EXPECT_FALSE(Obj("UI/GamePlayScreen")->IsActiveSelf());
    EXPECT_EQ(gm()->CurrentPlayerIndex, 1);
    EXPECT_EQ(Haptics::Get().Count(HapticType::Soft), 5); // one soft impact per arrived disc
    RunFor(0.6f);
    const auto& events = AnalyticsReporter::Get().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["event"], "finished");
    EXPECT_EQ(events[1]["completed"], false);
    EXPECT_EQ(events[1]["label"], "1level");
}

TEST_F(GameSceneTest, PressesAreIgnoredUntilSevenTenthsAfterTheLastArrival) {
    UseLevelFile("FourDiscs.json");
    Build();
    StartPlay();
    Throw();
    // Stand in for a gate: one disc already waits at player 1.
    auto disc = Assets::LoadTemplate("Prefabs/Disc");
    GameObject* stacked = Instantiate(disc.get(), PlayerAt(1)->GetTransform()->GetPosition(), math::kIdentity);
    hammer()->StackedBalls.push_back(stacked->GetComponent<FireBall>());

    ASSERT_TRUE(RunUntil([this] { return !hammer()->isMoving; }, 5));
    const double arrival = Time::time;
    // A press held from here on is ignored while isBallFired is set, then starts the aim through the held branch.
    Press(270, 480);
    Animator* next = PlayerAt(1)->PlayerAnimator.Get();
    ASSERT_TRUE(RunUntil([this] { return !hammer()->isBallFired; }, 2));
    const double cleared = Time::time;
    EXPECT_NEAR(cleared - arrival, 0.7, 2.5 * kDt);
    EXPECT_EQ(next->TriggerCount("StreachIn"), 0);
    Frame();
    EXPECT_EQ(next->TriggerCount("StreachIn"), 1);
    EXPECT_EQ(CameraAnimator::Instance->Cameraanimator->CrossFadeCount("Aim"), 1); // only the first turn's press
    EXPECT_EQ(gm()->CurrentPlayerIndex, 1);
    ASSERT_EQ(hammer()->balls.size(), 1u);
    EXPECT_EQ(PlayerAt(1)->DiscCounttxt->GetText(), "1");
}

TEST_F(GameSceneTest, VolleyOfFourLeavesAtQuarterSecondSteps) {
    UseLevelFile("FourDiscs.json");
    Build();
    StartPlay();
    const std::vector<Ref<FireBall>> discs = hammer()->balls;
    ASSERT_EQ(discs.size(), 4u);
    Throw();
    const double released = Time::time;
    std::vector<double> left(4, -1);
    ASSERT_TRUE(RunUntil(
        [&] {
            for (size_t i = 0; i < 4; ++i)
                if (left[i] < 0 && discs[i] && discs[i]->isMoving) left[i] = Time::time - released;
            return left[3] >= 0;
        },
        3));
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(left[i], 0.5 + 0.25 * static_cast<double>(i), 2.5 * kDt) << "disc " << i;
}

TEST_F(GameSceneTest, DestroyedLastDiscWithAPileWaitingHandsTheTurnOver) {
    // The volley ends as after an arrival whether the piece reports the destroyed
    // disc or only removes it.
    for (bool report : {true, false}) {
        SCOPED_TRACE(report ? "reported" : "detected by the flight step");
        TearDown();
        SetUp();
        UseLevelFile("FourDiscs.json");
        Build();
        StartPlay();
        Throw();
        ASSERT_TRUE(RunUntil([this] { return hammer()->balls.back() && hammer()->balls.back()->isMoving; }, 2));
        auto disc = Assets::LoadTemplate("Prefabs/Disc");
        GameObject* waiting = Instantiate(disc.get(), PlayerAt(1)->GetTransform()->GetPosition(), math::kIdentity);
        FireBall* pile = waiting->GetComponent<FireBall>();
        hammer()->StackedBalls.push_back(pile);
        // An obstacle takes every disc of the volley on the way.
        const std::vector<Ref<FireBall>> volley = hammer()->balls;
        for (const Ref<FireBall>& r : volley) {
            FireBall* b = r.Get();
            std::erase(hammer()->balls, r);
            Destroy(b->GetGameObject());
            if (report) hammer()->OnDiscDestroyed(b);
        }
        if (report) {
            EXPECT_FALSE(hammer()->isMoving);
        }
        Frame();
        EXPECT_FALSE(hammer()->isMoving);
        ASSERT_EQ(hammer()->balls.size(), 1u);
        EXPECT_EQ(hammer()->balls[0].Get(), pile);
        EXPECT_TRUE(hammer()->StackedBalls.empty());
        ASSERT_TRUE(RunUntil([this] { return !hammer()->isBallFired; }, 2));
        EXPECT_EQ(gm()->CurrentPlayerIndex, 1);
        EXPECT_EQ(gm()->currentGameState, GameStat::PLAYING);
    }
}

TEST_F(GameSceneTest, WinAdvancesTheStoredCounterByOneBeforeTheEvent) {
    Prefs::SetInt("CurrentLevelIndex", 3);
    Build();
    StartPlay();
    ui()->GameWinScreenOn();
    EXPECT_EQ(gm()->currentGameState, GameStat::COMPLETED);
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), 4);
    EXPECT_EQ(ui()->GamePlayScreen.ScreenAnimatior->PlayCount("GamePlayOff"), 1);
    ui()->GameWinScreenOn();  // a second win does nothing
    ui()->GameOverScreenOn(); // nor does a loss after it
    RunFor(0.6f);
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), 4);
    EXPECT_TRUE(Obj("UI/GameWinScreen")->IsActiveSelf());
    EXPECT_FALSE(Obj("UI/GameOverScreen")->IsActiveSelf());
    const auto& events = AnalyticsReporter::Get().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["completed"], true);
    EXPECT_EQ(events[1]["label"], "4level");
}

TEST_F(GameSceneTest, LevelTestSwitchLoadsItsTemplateAndAWinStoresTheNext) {
    LevelManager::ForcedLevelTestNumber = 2;
    Prefs::SetInt("CurrentLevelIndex", 9);
    Build();
    LevelManager::ForcedLevelTestNumber = 0;
    EXPECT_EQ(LevelManager::Instance->loadedTemplateNumber, 2);
    EXPECT_EQ(gm()->allPlayers.size(), 3u) << "level 2 has three players";
    StartPlay();
    ui()->GameWinScreenOn();
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), 3);
}
