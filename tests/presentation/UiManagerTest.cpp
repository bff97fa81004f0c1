// Screens, settings, counters and restart of the screen controller.
#include "support/GameSceneFixture.h"

#include "platform/anim/Animator.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenText.h"

using namespace dr;
using dr::test::GameSceneTest;

// Drives the screen controller of a built game scene by button presses or direct calls, then reads
// back active screens, animator counters, sprites, stored preferences and the game state. Each
// scene test calls Build() before it uses ui(), gm() or Obj(). Delayed effects, such as hiding the
// settings or reloading the scene, show up only after RunFor has advanced time. The number
// formatter is checked alone, without a scene.
TEST(UiManagerAbbreviation, Table) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"},        {999, "999"},       {1000, "1K"},       {1001, "1.00K"},
        {1500, "1.50K"}, {12345, "12.35K"},  {100000, "100K"},   {999999, "1000.00K"},
        {1000000, "1M"}, {1234567, "1.23M"}, {1000000000, "1B"}, {2147483647, "2.15B"},
        {7, "7"},        {-5, "-5000"},
    };
    // The unit follows from the value before rounding, so 999999 stays in K and prints as
    // 1000.00K. 1000 and 100000 drop the decimals, while 1001 keeps them as 1.00K.
    for (const auto& [value, text] : cases) EXPECT_EQ(UiManager::GetAbreviation(value), text) << value;
}

TEST_F(GameSceneTest, HapticsSwitchTable) {
    struct Step {
        const char* action;
        int storedAfter;
        const char* sprite;
    };
    struct Case {
        const char* name;
        int storedBefore; // -1: key absent
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"fresh install", -1, {{"start", 1, "haptic_off"}, {"press", 0, "haptic_on"}, {"press", 1, "haptic_off"}}},
        {"stored off", 0, {{"start", 0, "haptic_on"}, {"press", 1, "haptic_off"}}},
        {"stored odd value", 5, {{"start", 5, "haptic_off"}, {"press", 0, "haptic_on"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest runs SetUp once per test, not per row, so each row renews the fixture by hand.
        // Tearing down first keeps the calls paired with the framework's own.
        TearDown();
        SetUp();
        // Written before Build() so that the start step sees what a launch makes of the value: a
        // stored 5 is kept and counts as on, so the next press stores 0.
        if (c.storedBefore >= 0) Prefs::SetInt("isHapticOn", c.storedBefore);
        Build();
        ScreenImage* icon = ui()->HapticImg.Get();
        ASSERT_TRUE(icon);
        for (const Step& s : c.steps) {
            if (std::string(s.action) == "press") {
                ui()->TapToSetting();
                ASSERT_TRUE(Button::PressByMethodName(*scene, "OnHapticPressed"));
            }
            EXPECT_EQ(icon->sprite, s.sprite) << s.action;
            EXPECT_EQ(UiManager::isHapticOn(), s.storedAfter) << s.action;
        }
    }
}

TEST_F(GameSceneTest, PlayingOperationsHonourTheSwitch) {
    // A switch turned off in the settings silences every impact; the four
    // switch-reading operations never play, whatever it says.
    for (int stored : {0, 1}) {
        SCOPED_TRACE(stored);
        Prefs::SetInt("isHapticOn", stored);
        scene.reset();
        PhysicsSystem::Get().ResetWorld();
        Build();
        // Cleared after Build() so that nothing played while the scene was built enters the
        // counts.
        Haptics::Get().ResetCounts();
        HapticManager* h = HapticManager::Instance.Get();
        ASSERT_TRUE(h);
        h->SoftHaptic();
        h->LightHaptic();
        h->RigidHaptic();
        h->LightHapticCalled();
        h->MediumHapticCalled();
        h->HeavyHapticCalled();
        h->NotificationSucessHaptic();
        // The stored value doubles as the expected count: 0 for silence, 1 for a single impact of
        // each type.
        EXPECT_EQ(Haptics::Get().Count(HapticType::Soft), stored);
        EXPECT_EQ(Haptics::Get().Count(HapticType::Light), stored);
        EXPECT_EQ(Haptics::Get().Count(HapticType::Rigid), stored);
    }
}

TEST_F(GameSceneTest, SettingsOpenAndCloseWithoutTouchingTheMatch) {
    Build();
    ASSERT_TRUE(Button::PressByMethodName(*scene, "TapToSetting"));
    GameObject* settings = Obj("UI/SettingScreen");
    EXPECT_TRUE(settings->IsActiveSelf());
    EXPECT_EQ(ui()->SettingScreen.ScreenAnimatior->PlayCount("SettingPopUpOn"), 1);
    ASSERT_TRUE(Button::PressByMethodName(*scene, "TapToSettingClose"));
    // Closing leaves the screen active until EndDelay has passed; the extra 0.05 s below covers
    // the frame step.
    EXPECT_TRUE(settings->IsActiveSelf());
    RunFor(ui()->SettingScreen.EndDelay + 0.05f);
    EXPECT_FALSE(settings->IsActiveSelf());
    EXPECT_EQ(gm()->currentGameState, GameStat::START);
}

TEST_F(GameSceneTest, CountersWriteFullNumbers) {
    Build();
    ui()->UpdateCointxtScreen(0);
    for (auto& l : ui()->CoinTxtScreen) EXPECT_EQ(l->GetText(), "0");
    ui()->UpdateCointxtHeader(123456);
    // GetAbreviation would shorten this value to 123.46K; the header counter keeps all the digits.
    for (auto& l : ui()->CoinTxtHeader) EXPECT_EQ(l->GetText(), "123456");
}

TEST_F(GameSceneTest, GameOverOnlyFromPlayingAndOnlyOnce) {
    Build();
    ui()->GameOverScreenOn(); // START: nothing
    EXPECT_EQ(gm()->currentGameState, GameStat::START);
    EXPECT_FALSE(Obj("UI/GameOverScreen")->IsActiveSelf());
    gm()->currentGameState = GameStat::BONUS;
    ui()->GameOverScreenOn();
    EXPECT_EQ(gm()->currentGameState, GameStat::BONUS);
    gm()->currentGameState = GameStat::PLAYING;
    ui()->GameOverScreenOn();
    ui()->GameOverScreenOn();
    EXPECT_EQ(gm()->currentGameState, GameStat::OVER);
    ui()->GameWinScreenOn();
    EXPECT_EQ(gm()->currentGameState, GameStat::OVER);
    RunFor(0.6f);
    EXPECT_EQ(AnalyticsReporter::Get().Events().size(), 2u); // started + one finished
}

TEST_F(GameSceneTest, SecondRestartPressIsIgnoredAndTheSceneReloadsOnce) {
    Build();
    StartPlay();
    ui()->GameOverScreenOn();
    Frame();
    ASSERT_TRUE(Button::PressByMethodName(*scene, "OnPressedRestart"));
    // The button still takes the second press, but IsPressed() already holds by then, so the coin
    // animation is triggered once.
    ASSERT_TRUE(Button::PressByMethodName(*scene, "OnPressedRestart"));
    EXPECT_TRUE(ui()->IsPressed());
    EXPECT_EQ(ui()->coinAnimtor->TriggerCount("Enable"), 1);
    // The two waits bracket the reload between 1.9 s and 2.1 s after the press.
    RunFor(1.9f);
    EXPECT_EQ(scene->ReloadCount(), 0);
    RunFor(0.2f);
    EXPECT_EQ(scene->ReloadCount(), 1);
    // The reloaded scene starts afresh.
    Frame();
    ASSERT_TRUE(ui());
    EXPECT_FALSE(ui()->IsPressed());
    EXPECT_EQ(gm()->currentGameState, GameStat::START);
    // Longer than the reload delay, so another reload queued by the second press would show here.
    RunFor(3);
    EXPECT_EQ(scene->ReloadCount(), 1);
}
