/*
 * Drives an animator through a small two-layer controller and checks its states, fades, triggers
 * and parameters after a counted number of frames. Direct calls such as Play and CrossFade switch
 * the state at once, while a trigger waits for a frame in which the current state has a transition
 * that uses it. Failed calls are observed through the error list of the base fixture. The last
 * tests cover controllers read from template data and the simpler clip player.
 */
#include "platform/anim/Animator.h"
#include "platform/PlatformFrameFixture.h"
#include "platform/anim/LegacyAnimation.h"
#include "platform/scene/Template.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dr;

namespace {

class AnimatorTest : public dr::test::PlatformFrameFixture {
  protected:
    Animator* MakeCharacter() {
        auto* a = scene.CreateObject("Character")->AddComponent<Animator>();
        // Layer 0 holds the four states from Idle to Recieve, and the trailing 1 puts Wave and
        // Still on a second layer. States and parameters may share a name, as Recieve and
        // StreachIn do. Throw has no trigger on its way out; it leaves at exit time 1.0, after its
        // full length.
        a->controller.AddState("Idle", 2.0f, true)
            .AddState("StreachIn", 0.5f, false)
            .AddState("Throw", 0.8f, false)
            .AddState("Recieve", 0.5f, false)
            .AddState("Wave", 1.0f, true, 1)
            .AddState("Still", 1.0f, true, 1)
            .AddParameter("Aim", AnimatorParameterType::Float)
            .AddParameter("Recieve", AnimatorParameterType::Float, 2)
            .AddParameter("Grounded", AnimatorParameterType::Bool, 1)
            .AddParameter("Count", AnimatorParameterType::Int, 3)
            .AddParameter("StreachIn", AnimatorParameterType::Trigger)
            .AddParameter("Fire", AnimatorParameterType::Trigger)
            .AddParameter("Unused", AnimatorParameterType::Trigger)
            .AddTransition("Any", "StreachIn", "StreachIn", 0.2f)
            .AddTransition("StreachIn", "Throw", "Fire", 0.1f)
            .AddTransition("Throw", "Idle", "", 0.25f, 1.0f);
        return a;
    }
};

} // namespace

TEST_F(AnimatorTest, LayersStartInTheirFirstStateAndTimeRunsNormalised) {
    Animator* a = MakeCharacter();
    EXPECT_EQ(a->LayerCount(), 2);
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    EXPECT_EQ(a->GetCurrentStateName(1), "Wave");
    Frames(60); // 1 s of a 2 s state
    EXPECT_NEAR(a->GetNormalizedTime(0), 0.5f, 1e-4f);
    // One pass of the 1 s loop reads as 1.0 and not as 0, so the normalised time of a looping
    // state is not wrapped at the end of a pass.
    EXPECT_NEAR(a->GetNormalizedTime(1), 1.0f, 1e-4f);
    // Layer -1 lets the animator find the layer that holds the state. Only that layer changes;
    // Idle keeps running on layer 0.
    a->Play("Still", -1, 0.25f);
    EXPECT_EQ(a->GetCurrentStateName(1), "Still");
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    EXPECT_NEAR(a->GetNormalizedTime(1), 0.25f, 1e-5f);
    a->speed = 2;
    Frames(15);
    // 15 frames are 0.25 s, doubled by the speed to 0.5 of the 1 s state, on top of the starting
    // offset of 0.25.
    EXPECT_NEAR(a->GetNormalizedTime(1), 0.75f, 1e-4f);
    EXPECT_EQ(a->PlayCount("Still"), 1);
}

TEST_F(AnimatorTest, CrossFadeSwitchesAtOnceAndFadesOverTheTargetsLength) {
    Animator* a = MakeCharacter();
    Frames(6);
    a->CrossFade("Recieve", 0.2f); // 0.2 of 0.5 s = 0.1 s
    EXPECT_EQ(a->GetCurrentStateName(), "Recieve");
    EXPECT_EQ(a->GetPreviousStateName(), "Idle");
    EXPECT_TRUE(a->IsInTransition(0));
    EXPECT_FLOAT_EQ(a->LastCrossFadeSeconds(), 0.1f);
    EXPECT_EQ(a->GetCrossFadeProgress(), 0.0f);
    // Three frames are 0.05 s, half of the 0.1 s fade. After six frames the fade is over and the
    // previous state's name becomes empty.
    Frames(3);
    EXPECT_NEAR(a->GetCrossFadeProgress(), 0.5f, 1e-4f);
    Frames(3);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(a->GetCrossFadeProgress(), 1.0f);
    EXPECT_EQ(a->GetPreviousStateName(), "");
    // Here the 0.3 is seconds, not a share of the target's length as in CrossFade; as a share of
    // Idle's 2 s it would give 0.6.
    a->CrossFadeInFixedTime("Idle", 0.3f);
    EXPECT_FLOAT_EQ(a->LastCrossFadeSeconds(), 0.3f);
    a->CrossFade("Recieve", 0.1f);
    a->CrossFade("Recieve", 0.1f); // again into the same state: counted, restarted
    EXPECT_EQ(a->CrossFadeCount("Recieve"), 3);
    EXPECT_EQ(a->CrossFadeCount("Idle"), 1);
    EXPECT_EQ(a->GetNormalizedTime(), 0.0f);
    // The log keeps the argument as it was passed, 0.1, and not the 0.05 s it works out to for a
    // 0.5 s state.
    const std::vector<std::string> tail(a->CallLog().end() - 2, a->CallLog().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"CrossFade Recieve 0.1", "CrossFade Recieve 0.1"}));
}

TEST_F(AnimatorTest, TriggersAreConsumedOnlyByATransitionThatUsesThem) {
    Animator* a = MakeCharacter();
    // Fire is set well before it can be used. It must survive the frames in Idle, because an
    // unused trigger is neither dropped nor consumed.
    a->SetTrigger("Fire"); // no transition from Idle uses it
    a->SetTrigger("Unused");
    Frames(3);
    EXPECT_TRUE(a->GetTrigger("Fire"));
    EXPECT_EQ(a->GetCurrentStateName(), "Idle");
    a->SetTrigger("StreachIn");
    Frames(1);
    EXPECT_EQ(a->GetCurrentStateName(), "StreachIn");
    EXPECT_FALSE(a->GetTrigger("StreachIn"));
    // The step into StreachIn and the step out of it take separate frames, although Fire was set
    // all along. The second one starts while the 0.1 s fade of the first is still running.
    Frames(1); // the waiting Fire now has a transition
    EXPECT_EQ(a->GetCurrentStateName(), "Throw");
    EXPECT_FALSE(a->GetTrigger("Fire"));
    EXPECT_TRUE(a->GetTrigger("Unused"));
    a->ResetTrigger("Unused");
    EXPECT_FALSE(a->GetTrigger("Unused"));
    EXPECT_EQ(a->TriggerCount("StreachIn"), 1);
    // Throw goes back to Idle by itself at the end of its 0.8 s.
    Frames(47);
    // Throw lasts 48 frames. It is still current 47 frames after it was entered, and two more
    // frames carry it past its end.
    EXPECT_EQ(a->GetCurrentStateName(), "Throw");
    Frames(2);
    EXPECT_EQ(a->GetCurrentStateName(), "Idle");
    // The transition's 0.25 is a share of the target's length, so the fade into the 2 s Idle takes
    // 0.5 s.
    EXPECT_FLOAT_EQ(a->LastCrossFadeSeconds(), 0.5f);
}

TEST_F(AnimatorTest, ParametersHoldTheirDefaultsAndValues) {
    Animator* a = MakeCharacter();
    EXPECT_EQ(a->GetFloat("Aim"), 0.0f);
    EXPECT_EQ(a->GetFloat("Recieve"), 2.0f);
    EXPECT_TRUE(a->GetBool("Grounded"));
    EXPECT_EQ(a->GetInteger("Count"), 3);
    float aim = a->GetFloat("Aim");
    for (float expected : {0.1f, 0.19f, 0.271f}) {
        // Each step closes a tenth of the gap to 1, starting from the value read back: 0 to 0.1,
        // then 0.1 + 0.09 = 0.19, then 0.19 + 0.081 = 0.271.
        a->SetFloat("Aim", aim + (1 - aim) * 0.1f);
        aim = a->GetFloat("Aim");
        EXPECT_NEAR(aim, expected, 1e-6f);
    }
    a->SetBool("Grounded", false);
    a->SetInteger("Count", -4);
    EXPECT_FALSE(a->GetBool("Grounded"));
    EXPECT_EQ(a->GetInteger("Count"), -4);
    EXPECT_TRUE(errors.empty());
}

TEST_F(AnimatorTest, UnknownNamesAndWrongKindsWriteOneErrorLineAndChangeNothing) {
    Animator* a = MakeCharacter();
    a->SetFloat("Aim", 0.5f);
    // The calls are stored and run later, so that each starts with an empty error list. Reads that
    // fail must return zero or false, and a known name of the wrong kind counts as a failure just
    // like an unknown one. Wave does exist, but on layer 1, so asking for it on layer 0 fails.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Play unknown state", [&] { a->Play("Dance"); }},
        {"CrossFade unknown state", [&] { a->CrossFade("Dance", 0.1f); }},
        {"CrossFadeInFixedTime unknown", [&] { a->CrossFadeInFixedTime("Dance", 0.1f); }},
        {"Play on the wrong layer", [&] { a->Play("Wave", 0); }},
        {"SetFloat unknown", [&] { a->SetFloat("Speed", 1); }},
        {"GetFloat unknown", [&] { EXPECT_EQ(a->GetFloat("Speed"), 0.0f); }},
        {"SetTrigger unknown", [&] { a->SetTrigger("Jump"); }},
        {"GetTrigger unknown", [&] { EXPECT_FALSE(a->GetTrigger("Jump")); }},
        {"SetFloat on a trigger", [&] { a->SetFloat("Fire", 1); }},
        {"SetTrigger on a float", [&] { a->SetTrigger("Aim"); }},
        {"SetBool unknown", [&] { a->SetBool("Flying", true); }},
        {"GetInteger on a bool", [&] { EXPECT_EQ(a->GetInteger("Grounded"), 0); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        errors.clear();
        call();
        ASSERT_EQ(errors.size(), 1u);
        // The error line has to carry the name of the object, so that a reader of the log can find
        // the animator at fault.
        EXPECT_NE(errors[0].find("Character"), std::string::npos) << errors[0];
    }
    // Checked after the whole run, so one failed call that altered a state, a float or a trigger
    // would show here.
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    EXPECT_EQ(a->GetCurrentStateName(1), "Wave");
    EXPECT_EQ(a->GetFloat("Aim"), 0.5f);
    EXPECT_FALSE(a->GetTrigger("Fire"));
    EXPECT_EQ(a->CrossFadeCount("Dance"), 0);
}

TEST_F(AnimatorTest, ControllerComesFromTemplateData) {
    const char* json = R"({
      "name": "Cam",
      "components": [{"type": "Animator", "controller": {
        "states": [{"name": "Start", "length": 1}, {"name": "Aim", "length": 2, "loop": false}],
        "parameters": [{"name": "Fire", "type": "Trigger"}, {"name": "Blend", "type": "Float", "default": 0.5}],
        "transitions": [{"from": "Start", "to": "Aim", "trigger": "Fire", "duration": 0.1}]}}]
    })";
    std::string error;
    auto tmpl = Template::Parse(nlohmann::json::parse(json), "cam.json", error);
    ASSERT_TRUE(tmpl) << error;
    auto* a = tmpl->Instantiate(scene)->GetComponent<Animator>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetCurrentStateName(), "Start");
    EXPECT_EQ(a->GetFloat("Blend"), 0.5f);
    a->SetTrigger("Fire");
    Frames(1);
    EXPECT_EQ(a->GetCurrentStateName(), "Aim");
    // The duration from the data is a share as well: 0.1 of Aim's 2 s length.
    EXPECT_FLOAT_EQ(a->LastCrossFadeSeconds(), 0.2f);

    const char* broken = R"({"name": "Bad", "components": [{"type": "Animator", "controller": {
        "parameters": [{"name": "X", "type": "Vector"}]}}]})";
    // An unknown parameter type already fails the parse, before any object is made, and the
    // message quotes the type.
    EXPECT_FALSE(Template::Parse(nlohmann::json::parse(broken), "bad.json", error));
    EXPECT_NE(error.find("Vector"), std::string::npos) << error;
}

TEST_F(AnimatorTest, LegacyClipsPlayOnceOrLoop) {
    auto* anim = scene.CreateObject("Gate")->AddComponent<LegacyAnimation>();
    anim->AddClip("Open", 0.5f);
    anim->AddClip("Pulse", 0.4f, true);
    EXPECT_FALSE(anim->IsPlaying());
    ASSERT_TRUE(anim->Play("Open"));
    // 15 frames are 0.25 s, half of the clip.
    Frames(15);
    EXPECT_TRUE(anim->IsPlaying("Open"));
    EXPECT_NEAR(anim->GetNormalizedTime(), 0.5f, 1e-4f);
    Frames(15);
    EXPECT_FALSE(anim->IsPlaying());
    // A clip that does not loop stops by itself at its end, and its normalised time stays at 1
    // instead of going back to 0.
    EXPECT_EQ(anim->GetNormalizedTime(), 1.0f);
    anim->Play("Pulse");
    Frames(30); // 0.5 s of a 0.4 s loop
    EXPECT_TRUE(anim->IsPlaying("Pulse"));
    // Unlike the animator's state time, a looping clip's time is wrapped: 0.5 s is one pass of 0.4
    // s plus 0.1 s, a quarter of the next.
    EXPECT_NEAR(anim->GetNormalizedTime(), 0.25f, 1e-3f);
    errors.clear();
    // An unknown clip returns false with one error line and must not stop the clip already
    // playing.
    EXPECT_FALSE(anim->Play("Close"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(anim->IsPlaying("Pulse"));
    EXPECT_EQ(anim->PlayCount("Pulse"), 1);
}
