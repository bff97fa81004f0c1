// The game's sound front in the real scene: the sound switch and its icon,
// silence while it is off, the gate blip's pitch and the time scale.
#include "support/GameSceneFixture.h"

#include "platform/audio/Audio.h"
#include "platform/ui/ScreenImage.h"
#include "presentation/SoundManager.h"

#include <string>
#include <vector>

using namespace dr;
using dr::test::GameSceneTest;

namespace {

class SoundSceneTest : public GameSceneTest {
  protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        Audio::Get().ResetCounts();
        Audio::Get().SetObserver([this](const std::string& name, float pitch) {
            names.push_back(name);
            pitches.push_back(pitch);
        });
    }
    void TearDown() override {
        Audio::Get().SetObserver(nullptr);
        GameSceneTest::TearDown();
    }
    SoundManager* sound() const { return SoundManager::Instance.Get(); }
    /// Moves the unscaled clock on, past the rate limit of the last sound.
    void Later(double seconds = 0.05) { Time::unscaledTime += seconds; }

    std::vector<std::string> names;
    std::vector<float> pitches;
};

TEST_F(SoundSceneTest, SoundSwitchIsStoredShownAndHonoured) {
    struct Step {
        const char* action; // "start", "press" (the switch on the settings screen), "play" (every effect)
        int storedAfter;
        const char* sprite;
        std::vector<std::string> heard;
    };
    struct Case {
        const char* name;
        int storedBefore; // -1: key absent
        std::vector<Step> steps;
    };
    const std::vector<std::string> all{"throw", "gate", "arrive", "hit",      "clink",
                                       "drop",  "wall", "win",    "gameover", "tick"};
    const std::vector<Case> cases = {
        {"fresh install",
         -1,
         {{"start", 1, "sound_on", {}},
          {"play", 1, "sound_on", all},
          {"press", 0, "sound_off", {"tick"}}, // the settings control ticks; the switch turns it off silently
          {"play", 0, "sound_off", {}},
          {"press", 1, "sound_on", {"tick"}}}}, // the switch ticks once it is on
        {"stored off",
         0,
         {{"start", 0, "sound_off", {}}, {"play", 0, "sound_off", {}}, {"press", 1, "sound_on", {"tick"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.storedBefore >= 0) Prefs::SetInt("isSoundOn", c.storedBefore);
        Build();
        ASSERT_TRUE(sound());
        ScreenImage* icon = ui()->SoundImg.Get();
        ASSERT_TRUE(icon);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.action);
            names.clear();
            const std::string action = s.action;
            if (action == "press") {
                ui()->TapToSetting();
                Later();
                ASSERT_TRUE(Button::PressByMethodName(*scene, "OnSoundPressed"));
            } else if (action == "play") {
                SoundManager* m = sound();
                for (void (SoundManager::*play)() : {&SoundManager::Throw, &SoundManager::Gate, &SoundManager::Arrive,
                                                     &SoundManager::Hit, &SoundManager::Clink}) {
                    (m->*play)();
                }
                m->Drop(1);
                m->WallBreak();
                m->Win();
                m->GameOver();
                m->Tick();
            }
            Later();
            EXPECT_EQ(icon->sprite, s.sprite);
            EXPECT_EQ(UiManager::isSoundOn(), s.storedAfter);
            EXPECT_EQ(names, s.heard);
        }
    }
}

TEST_F(SoundSceneTest, GateBlipRisesASemitonePerCrossingUpToTheCapAndStartsLowForTheNextVolley) {
    Build();
    SoundManager* m = sound();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->gateStepCap, 12);
    m->VolleyStarted();
    for (int i = 0; i < 14; ++i) {
        m->Gate();
        Later();
    }
    ASSERT_EQ(pitches.size(), 14u);
    EXPECT_FLOAT_EQ(pitches[0], 1.0f);
    EXPECT_FLOAT_EQ(pitches[1], 1.059f);
    EXPECT_FLOAT_EQ(pitches[7], 1.498f); // a fifth
    EXPECT_FLOAT_EQ(pitches[12], 2.0f);  // an octave, the cap
    EXPECT_FLOAT_EQ(pitches[13], 2.0f);
    // Crossings merged by the rate limit still raise the pitch of the next blip.
    m->VolleyStarted();
    m->Gate();
    m->Gate();
    m->Gate();
    Later();
    m->Gate();
    ASSERT_EQ(pitches.size(), 16u);
    EXPECT_FLOAT_EQ(pitches[14], 1.0f);
    EXPECT_FLOAT_EQ(pitches[15], 1.189f);
}

TEST_F(SoundSceneTest, ALargeVolleySpreadsTheBlipsRiseOverItsDiscsAndAStackRaisesThePickUp) {
    Build();
    SoundManager* m = sound();
    ASSERT_TRUE(m);
    struct Case {
        int discs, crossings;
        float pitch; // of the next blip
    };
    for (const Case& c : {Case{5, 3, 1.189f}, Case{12, 12, 2.0f}, Case{24, 12, 1.414f}, Case{100, 50, 1.414f},
                          Case{100, 100, 2.0f}, Case{100, 140, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << c.discs << " discs, " << c.crossings << " crossings");
        m->VolleyStarted(c.discs);
        for (int i = 0; i < c.crossings; ++i) {
            m->Gate();
            Later();
        }
        EXPECT_FLOAT_EQ(m->NextGatePitch(), c.pitch);
    }
    // Half a semitone an object on the stack, up to an octave.
    struct Stack {
        int size;
        float pitch;
    };
    for (const Stack& s :
         {Stack{0, 1.0f}, Stack{1, 1.0f}, Stack{2, 1.029f}, Stack{13, 1.414f}, Stack{25, 2.0f}, Stack{80, 2.0f}})
        EXPECT_FLOAT_EQ(SoundManager::PickupPitch(s.size), s.pitch) << s.size;
}

TEST_F(SoundSceneTest, SlowMotionWhileAimingLowersThePlaybackRateALittle) {
    Build();
    StartPlay();
    Mixer& mixer = Audio::Get().GetMixer();
    EXPECT_FLOAT_EQ(mixer.Rate(), 1.0f);
    Press(Screen::width * 0.5f, Screen::height * 0.5f);
    Frame();
    MoveTo(Screen::width * 0.5f, Screen::height * 0.4f);
    Frame();
    Frame();
    ASSERT_FLOAT_EQ(Time::timeScale, 0.5f);
    EXPECT_FLOAT_EQ(mixer.Rate(), 0.85f);
    Release();
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(mixer.Rate(), 1.0f);
}

} // namespace
