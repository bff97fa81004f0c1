/*
 * Checks easing curves as plain functions, then runs tweens through simulated frames and compares
 * what they write with values worked out by hand. A tween is built with a chain of setters,
 * advanced by the manager as frames run, and watched through its setter lambda, its callbacks or
 * its handle. The tween manager is one shared instance, so a tween started anywhere advances with
 * whichever scene's frame drives it. A Frames call without a step runs at 1/60 s, which makes 60
 * frames one second and lets the expected numbers be read off the frame counts.
 */
#include "platform/anim/Tween.h"
#include "platform/PlatformFrameFixture.h"
#include "platform/anim/Ease.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/anim/TweenManager.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Template.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dr;

namespace {

class TweenTest : public dr::test::PlatformFrameFixture {};

// Heading in degrees taken from the forward vector: +z gives 0 and +x gives 90. The result lies
// between -180 and 180, so a 270 degree turn reads as -90, and at a half turn rounding may give
// either sign, which is why callers there take the absolute value.
float YawOf(const Transform* t) {
    Vec3 f = t->Forward();
    return std::atan2(f.x, f.z) * math::kRad2Deg;
}

} // namespace

TEST(EaseTest, EveryCurveStartsAtZeroEndsAtOneAndClampsItsInput) {
    // The loop casts each index to an Ease and labels failures by name, so the name table must be
    // as long as the count before it starts.
    ASSERT_EQ(EnumNames<Ease>::Names().size(), static_cast<size_t>(kEaseCount));
    for (int i = 0; i < kEaseCount; ++i) {
        Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(EaseName(e));
        // Both ends are compared exactly, not within a tolerance: a curve that ended at 0.99999
        // would leave tweens just short of their targets.
        EXPECT_EQ(EaseValue(e, 0), 0.0f);
        EXPECT_EQ(EaseValue(e, 1), 1.0f);
        // Input outside 0 to 1 is clamped before the curve applies, also for the back and elastic
        // curves, whose output may leave that range in between.
        EXPECT_EQ(EaseValue(e, -0.5f), 0.0f);
        EXPECT_EQ(EaseValue(e, 2), 1.0f);
        // Continuous near the ends: no jump at the first or last step.
        EXPECT_NEAR(EaseValue(e, 1e-6f), 0.0f, 0.01f);
        EXPECT_NEAR(EaseValue(e, 1 - 1e-6f), 1.0f, 0.01f);
    }
}

TEST(EaseTest, CurveShapesAtKnownPoints) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // Expected values come from the standard formulas. InOutQuad at 0.25 is 2 * 0.25^2 = 0.125,
    // InExpo at 0.5 is 2^-5 = 0.03125, and InCirc at 0.6 is 1 - sqrt(1 - 0.36) = 0.2. OutBounce
    // first touches 1 at 1 / 2.75, and InBounce mirrors it, touching 0 at the same distance from
    // the other end.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 1 - 0.03125f},
        {Ease::InSine, 0.5f, 1 - std::cos(0.7853982f)},
        {Ease::OutSine, 0.5f, std::sin(0.7853982f)},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.5f, 0.5f},
        {Ease::InCirc, 0.6f, 0.2f},
        {Ease::OutCirc, 0.4f, 0.8f},
        {Ease::OutBounce, 1 / 2.75f, 1.0f},
        {Ease::InBounce, 1 - 1 / 2.75f, 0.0f},
        {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::InOutElastic, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EaseName(c.ease) + " at " + std::to_string(c.t));
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-4f);
    }
    // Back and elastic curves overshoot: below 0 early (In) or above 1 late (Out).
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.0f);
    EXPECT_GT(EaseValue(Ease::OutBack, 0.8f), 1.0f);
    EXPECT_GT(EaseValue(Ease::OutElastic, 0.1f), 1.0f);
}

TEST(EaseTest, TemplatesNameEasesAndTheDefaultIsOutQuad) {
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
    LoadContext ctx;
    // Starts at a value other than the one read, so the check below can only pass if Read wrote to
    // it.
    Ease e = Ease::Linear;
    ASSERT_TRUE(FieldCodec<Ease>::Read(nlohmann::json("InOutBack"), e, ctx)) << ctx.error;
    EXPECT_EQ(e, Ease::InOutBack);
    // An unknown name has to fail the read, otherwise a typing error in a template would pass
    // unnoticed.
    EXPECT_FALSE(FieldCodec<Ease>::Read(nlohmann::json("Wobble"), e, ctx));
}

TEST_F(TweenTest, MoveReachesItsTargetExactlyAtItsDuration) {
    Transform* t = Make("Mover");
    t->SetPosition({1, 2, 3});
    const Vec3 target{4.1f, -2.7f, 9.3f};
    TweenHandle h = tween::DoMove(t, target, 1.0f).SetEase(Ease::Linear);
    Frames(30);
    EXPECT_NEAR(t->GetPosition().x, 1 + 3.1f * 0.5f, 1e-4f);
    Frames(29);
    // Frame 59 of 60 must still be short of the target, and frame 60 must hit it. Sixty float
    // steps of 1/60 may not add up to exactly 1, so the end cannot depend on an exact sum, and the
    // exact comparison needs the target itself written at the end.
    EXPECT_NE(t->GetPosition(), target);
    EXPECT_TRUE(h.IsActive());
    Frames(1);
    EXPECT_EQ(t->GetPosition(), target);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(TweenManager::Get().ActiveCount(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    Transform* t = Make("Mover");
    tween::DoLocalMove(t, {4, 0, 0}, 1.0f);
    Frames(30);
    // Half way through, OutQuad gives 1 - 0.5^2 = 0.75, so x is 3; a linear default would give 2.
    EXPECT_NEAR(t->GetLocalPosition().x, 4 * 0.75f, 1e-4f);
}

TEST_F(TweenTest, ScaledTimeStretchesTweensUnlessTheyRunUnscaled) {
    Time::timeScale = 0.5f;
    Transform* a = Make("Scaled");
    Transform* b = Make("Unscaled");
    int doneA = 0, doneB = 0;
    tween::DoScale(a, 2.0f, 1.0f).OnComplete([&] { ++doneA; });
    tween::DoScale(b, 2.0f, 1.0f).SetUpdateUnscaled().OnComplete([&] { ++doneB; });
    // At half speed these 60 frames are one unscaled second but only 0.5 s of scaled time, so the
    // unscaled tween ends here and the other needs 60 more frames.
    Frames(60);
    EXPECT_EQ(doneB, 1);
    EXPECT_EQ(b->GetLocalScale(), Vec3(2, 2, 2));
    EXPECT_EQ(doneA, 0);
    EXPECT_LT(a->GetLocalScale().x, 2.0f);
    Frames(60);
    EXPECT_EQ(doneA, 1);
    EXPECT_EQ(a->GetLocalScale(), Vec3(2, 2, 2));
}

TEST_F(TweenTest, LoopsCarryLeftoverTimeAndCompleteOnce) {
    float value = -1;
    int completes = 0, updates = 0;
    tween::DoFloat(0, 1, 0.25f, [&](float v) { value = v; })
        .SetEase(Ease::Linear)
        .SetLoops(3)
        .OnUpdate([&] { ++updates; })
        .OnComplete([&] { ++completes; });
    Frames(3, 0.1f); // 0.3 s: second loop, 0.05 s in
    // One run of 0.25 s is used up and 0.05 s carries over: 0.05 / 0.25 = 0.2. Dropping the
    // remainder at the loop boundary would make looping tweens drift behind the clock.
    EXPECT_NEAR(value, 0.2f, 1e-4f);
    Frames(5, 0.1f); // 0.8 s: past the end of the third loop
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(completes, 1);
    // Three frames plus five: the update callback runs once a frame, even when that frame crosses
    // from one loop into the next, and stops after the frame that completes.
    EXPECT_EQ(updates, 8);
    Frames(5, 0.1f);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(updates, 8);
}

TEST_F(TweenTest, EndStateOfEachLoopType) {
    struct Case {
        LoopType type;
        int loops;
        float end;
        float atOneAndAHalf; // value 1.5 durations in (linear)
    };
    // At 1.5 durations Restart is half way through a second run from 0, Yoyo is half way back from
    // 10, and Incremental has started its second run at 10, giving 15. At the end Yoyo rests at 0
    // after an even number of loops and at 10 after an odd one, while Incremental adds 10 per
    // loop.
    const Case cases[] = {
        {LoopType::Restart, 2, 10, 5}, {LoopType::Restart, 3, 10, 5},      {LoopType::Yoyo, 2, 0, 5},
        {LoopType::Yoyo, 3, 10, 5},    {LoopType::Incremental, 2, 20, 15}, {LoopType::Incremental, 3, 30, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumNames<LoopType>::Names()[static_cast<size_t>(c.type)] + " x" + std::to_string(c.loops));
        // The lambda below holds a reference to this iteration's value, so a tween left over from
        // the previous case must not run on and write to a variable that is gone.
        TweenManager::Get().Clear();
        float value = -1;
        tween::DoFloat(0, 10, 1, [&](float v) { value = v; }).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
        Frames(3, 0.5f);
        EXPECT_NEAR(value, c.atOneAndAHalf, 1e-4f);
        Frames(10, 0.5f);
        EXPECT_EQ(value, c.end);
    }
}

TEST_F(TweenTest, InfiniteLoopsNeverComplete) {
    int completes = 0;
    float value = 0;
    TweenHandle h = tween::DoFloat(0, 1, 0.5f, [&](float v) { value = v; })
                        .SetEase(Ease::Linear)
                        .SetLoops(-1, LoopType::Yoyo)
                        .OnComplete([&] { ++completes; });
    Frames(7, 0.25f); // 1.75 s: fourth run (backwards), half way
    EXPECT_NEAR(value, 0.5f, 1e-4f);
    // Another 100 s, or 200 runs, with a loop count of -1 must neither end the tween nor call its
    // completion.
    Frames(400, 0.25f);
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(completes, 0);
}

TEST_F(TweenTest, KillStopsWhereItIsOrCompletes) {
    Transform* a = Make("A");
    Transform* b = Make("B");
    int doneA = 0, doneB = 0;
    TweenHandle ha = tween::DoMove(a, {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++doneA; });
    TweenHandle hb = tween::DoMove(b, {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++doneB; });
    Frames(15);
    // A plain kill leaves the object where it is, at a quarter of the way (2.5), and skips the
    // completion callback. Passing true first jumps to the end value and does call it.
    ha.Kill();
    hb.Kill(true);
    EXPECT_NEAR(a->GetPosition().x, 2.5f, 1e-4f);
    EXPECT_EQ(b->GetPosition(), Vec3(10, 0, 0));
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(doneB, 1);
    Frames(60);
    EXPECT_NEAR(a->GetPosition().x, 2.5f, 1e-4f);
    EXPECT_EQ(doneB, 1);
    // Stale handles do nothing, even once their slots are reused (the slot
    // freed last is taken first).
    TweenHandle fresh = tween::DoMove(a, {0, 5, 0}, 1);
    ASSERT_EQ(fresh.Index(), hb.Index()) << "the freed slot is reused";
    // The old handle and the fresh one share an index, so only the generation keeps calls through
    // the old handle from reaching the new tween.
    EXPECT_NE(fresh.Generation(), hb.Generation());
    // If any of these calls got through, the fresh tween would end early or gain a callback that
    // raises doneA or doneB.
    hb.Kill(true);
    hb.SetEase(Ease::Linear).OnComplete([&] { ++doneB; });
    ha.Kill(true);
    ha.SetEase(Ease::Linear).OnComplete([&] { ++doneA; });
    EXPECT_FALSE(ha.IsActive());
    EXPECT_FALSE(hb.IsActive());
    EXPECT_TRUE(fresh.IsActive());
    Frames(60);
    EXPECT_EQ(a->GetPosition(), Vec3(0, 5, 0)) << "the fresh tween ran to its end";
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(doneB, 1);
}

TEST_F(TweenTest, KillTweensOfAffectsOnlyThatTarget) {
    Transform* a = Make("A");
    Transform* b = Make("B");
    tween::DoMove(a, {1, 0, 0}, 1);
    tween::DoScale(a, 3.0f, 1);
    TweenHandle hb = tween::DoMove(b, {1, 0, 0}, 1);
    // Returns how many tweens were killed, here the move and the scale. No frame has run yet, so
    // the object must still have its starting position and scale.
    EXPECT_EQ(tween::KillTweensOf(a), 2);
    Frames(60);
    EXPECT_EQ(a->GetPosition(), Vec3(0, 0, 0));
    EXPECT_EQ(a->GetLocalScale(), Vec3(1, 1, 1));
    EXPECT_EQ(b->GetPosition(), Vec3(1, 0, 0));
    EXPECT_FALSE(hb.IsActive());
}

TEST_F(TweenTest, TweenDiesWithItsTarget) {
    Transform* t = Make("Doomed");
    Transform* child = Make("Child", t);
    int completes = 0, updates = 0;
    TweenHandle h = tween::DoMove(t, {5, 0, 0}, 1).OnComplete([&] { ++completes; }).OnUpdate([&] { ++updates; });
    TweenHandle hc = tween::DoLocalRotate(child, {0, 90, 0}, 1);
    Frames(10);
    const int before = updates;
    Destroy(t->GetGameObject());
    // Both handles must be dead before another frame runs, the child's too, since it goes with its
    // parent. Losing the target is not a completion, so that callback stays silent.
    EXPECT_FALSE(h.IsActive());
    EXPECT_FALSE(hc.IsActive());
    Frames(100);
    EXPECT_EQ(updates, before);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(TweenManager::Get().ActiveCount(), 0);
    h.Kill(true); // no crash on a stale handle
    EXPECT_EQ(completes, 0);
}

TEST_F(TweenTest, LinkedValueTweenDiesWithItsOwner) {
    GameObject* owner = scene.CreateObject("Owner");
    int calls = 0;
    // A value tween has no target object to watch, so the link is what ends it. Without the link
    // the lambda would go on being called after the owner had gone.
    TweenHandle h = tween::DoFloat(0, 1, 1, [&](float) { ++calls; }).SetLink(owner);
    Frames(2);
    Destroy(owner);
    Frames(2);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, LookAtTurnsEveryAxisTowardsThePoint) {
    Transform* t = Make("Looker");
    t->SetPosition({1, 1, 1});
    const Vec3 point{4, 5, -3}; // up and behind: needs pitch and yaw
    tween::DoLookAt(t, point, 0.5f);
    Frames(15);
    Vec3 mid = t->Forward();
    Frames(15);
    EXPECT_NEAR(glm::dot(t->Forward(), math::Normalize(point - t->GetPosition())), 1.0f, 1e-5f);
    // Half way through the turn the object must not face the point yet, which rules out a rotation
    // that snaps there at once.
    EXPECT_LT(glm::dot(mid, math::Normalize(point - t->GetPosition())), 0.9999f);
}

TEST_F(TweenTest, AbsoluteRotationTakesTheShortWayRelativeTurnsTheFullAmount) {
    Transform* a = Make("A");
    a->SetLocalEulerAngles({0, 350, 0});
    // From 350 to 10 the short way is 20 degrees through 0, so half way the yaw is 0; the long way
    // round would read 180.
    tween::DoLocalRotate(a, {0, 10, 0}, 1).SetEase(Ease::Linear);
    Transform* b = Make("B");
    // As an absolute target, 360 degrees equals the starting rotation and nothing would move.
    // Relative mode has to keep the full angle, so it turns 180 degrees by half time.
    tween::DoLocalRotate(b, {0, 360, 0}, 1).SetEase(Ease::Linear).SetRelative();
    Frames(30);
    EXPECT_NEAR(YawOf(a), 0.0f, 1e-2f);
    EXPECT_NEAR(std::abs(YawOf(b)), 180.0f, 1e-2f);
    Frames(15);
    EXPECT_NEAR(YawOf(b), -90.0f, 1e-2f); // 270 degrees turned
    Frames(15);
    EXPECT_NEAR(YawOf(a), 10.0f, 1e-3f);
    EXPECT_NEAR(YawOf(b), 0.0f, 1e-3f);
}

TEST_F(TweenTest, RotateInWorldSpaceUnderATurnedParent) {
    Transform* parent = Make("Parent");
    parent->SetEulerAngles({0, 90, 0});
    Transform* t = Make("Child", parent);
    tween::DoRotate(t, {0, 45, 0}, 0.5f);
    Frames(30);
    EXPECT_TRUE(math::Approximately(t->GetRotation(), math::Euler(0, 45, 0)));
    // The target is given in world space, so the parent's yaw is taken off: 45 - 90 = -45.
    EXPECT_TRUE(math::Approximately(t->GetLocalRotation(), math::Euler(0, -45, 0)));
}

TEST_F(TweenTest, StartValuesAreTakenWhenTheDelayEnds) {
    Transform* t = Make("Delayed");
    int ticks = 0;
    tween::DoMove(t, {2, 0, 0}, 1).SetRelative().SetDelay(0.5f).SetEase(Ease::Linear).OnUpdate([&] { ++ticks; });
    Frames(15);
    t->SetPosition({10, 0, 0}); // moved during the delay
    Frames(14);
    // 29 of the 30 delay frames have passed, and update callbacks must not run during the delay.
    EXPECT_EQ(ticks, 0);
    Frames(31);
    // After the delay come 30 frames, half of the tween: 10 + 2 * 0.5 = 11. A start value taken
    // when the tween was created would give 1 instead.
    EXPECT_NEAR(t->GetPosition().x, 11.0f, 1e-4f);
    Frames(30);
    EXPECT_EQ(t->GetPosition(), Vec3(12, 0, 0));
}

TEST_F(TweenTest, IntTweenRoundsAndLandsOnItsEnd) {
    std::vector<int> seen;
    tween::DoInt(0, 3, 1, [&](int v) { seen.push_back(v); }).SetEase(Ease::Linear);
    Frames(10, 0.1f);
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], 0); // 0.3
    // Truncating instead of rounding would still give 0 here.
    EXPECT_EQ(seen[1], 1); // 0.6
    EXPECT_EQ(seen[4], 2); // 1.5 rounds away from zero
    EXPECT_EQ(seen.back(), 3);
}

TEST_F(TweenTest, ShakeStaysWithinStrengthAndReturnsHome) {
    Transform* t = Make("Shaken");
    t->SetLocalPosition({1, 2, 3});
    t->SetLocalEulerAngles({0, 30, 0});
    const Vec3 strength{0.5f, 1.0f, 0.25f};
    tween::DoShakePosition(t, 1, strength, 10, 90);
    Transform* r = Make("Turned");
    tween::DoShakeRotation(r, 1, {0, 20, 0});
    float maxYaw = 0;
    bool moved = false;
    // Stops one frame before the end, so the offsets are checked against home on each axis while
    // the shake is running; the last frame, which must restore the pose, is run separately.
    for (int i = 0; i < 59; ++i) {
        Frames(1);
        Vec3 d = t->GetLocalPosition() - Vec3{1, 2, 3};
        moved = moved || math::Magnitude(d) > 0.05f;
        EXPECT_LE(std::abs(d.x), strength.x + 1e-4f);
        EXPECT_LE(std::abs(d.y), strength.y + 1e-4f);
        EXPECT_LE(std::abs(d.z), strength.z + 1e-4f);
        maxYaw = std::max(maxYaw, std::abs(YawOf(r)));
    }
    // A shake that never moved would pass all the limits above, so some visible movement is
    // required as well.
    EXPECT_TRUE(moved);
    EXPECT_GT(maxYaw, 1.0f);
    EXPECT_LE(maxYaw, 20.0f + 1e-3f);
    Frames(1);
    EXPECT_EQ(t->GetLocalPosition(), Vec3(1, 2, 3));
    EXPECT_TRUE(math::Approximately(t->GetLocalRotation(), math::Euler(0, 30, 0)));
    EXPECT_TRUE(math::Approximately(r->GetLocalRotation(), math::kIdentity));
}

TEST_F(TweenTest, TweenStartedByACompletionWaitsForTheNextFrame) {
    float second = -1;
    tween::DoFloat(0, 1, 0.1f, [](float) {}).OnComplete([&] {
        tween::DoFloat(0, 1, 1, [&](float v) { second = v; }).SetEase(Ease::Linear);
    });
    Frames(1, 0.1f);
    // The new tween is added while the manager is in the middle of its update. It must not be
    // stepped in that same pass, or it would also receive the time that the first tween has
    // already used.
    EXPECT_EQ(second, -1.0f);
    Frames(1, 0.1f);
    EXPECT_NEAR(second, 0.1f, 1e-5f);
}

TEST_F(TweenTest, InstallIntoKeepsTheEarlierHook) {
    Scene other;
    int earlier = 0;
    // Set before the install on purpose: installing has to wrap the hook already there and still
    // call it, not replace it.
    other.GetHooks().afterUpdate = [&] { ++earlier; };
    TweenManager::InstallInto(other);
    float v = 0;
    tween::DoFloat(0, 1, 1, [&](float x) { v = x; });
    other.RunFrame(0.5f);
    EXPECT_EQ(earlier, 1);
    EXPECT_GT(v, 0.0f);
}

namespace {
// Relative and incremental together make each loop start where the last one ended, and the linear
// ease keeps the speed even across the seam, at 360 / 2 = 180 degrees a second.
const char* kSpinner = R"({
  "name": "Spinner",
  "components": [{"type": "TweenAnimation", "animationType": "LocalRotate", "endValueV3": [0, 360, 0],
                  "duration": 2, "easeType": "Linear", "loops": -1, "loopType": "Incremental",
                  "isRelative": true}]
})";
}

TEST_F(TweenTest, TemplateConfiguredSpinLoopsUntilItsComponentGoes) {
    std::string error;
    auto tmpl = Template::Parse(nlohmann::json::parse(kSpinner), "spinner.json", error);
    ASSERT_TRUE(tmpl) << error;
    GameObject* o = tmpl->Instantiate(scene);
    auto* anim = o->GetComponent<TweenAnimation>();
    ASSERT_TRUE(anim);
    EXPECT_TRUE(anim->autoPlay);
    Frames(30); // 0.5 s of a 2 s turn
    EXPECT_NEAR(YawOf(o->GetTransform()), 90.0f, 1e-2f);
    Frames(120); // two more seconds: a whole turn later
    EXPECT_NEAR(YawOf(o->GetTransform()), 90.0f, 1e-2f);
    Frames(15);
    EXPECT_NEAR(std::abs(YawOf(o->GetTransform())), 135.0f, 1e-2f);
    EXPECT_TRUE(anim->IsPlaying());
    // Only the component goes; the object stays. Its endless tween has to end with it, or it would
    // keep turning the object with nothing left to stop it.
    Destroy(anim);
    Frames(1);
    const Quat held = o->GetTransform()->GetLocalRotation();
    Frames(30);
    EXPECT_TRUE(math::Approximately(o->GetTransform()->GetLocalRotation(), held));
    EXPECT_EQ(TweenManager::Get().ActiveCount(), 0);
}

TEST_F(TweenTest, TweenAnimationPauseRestartAndKill) {
    Transform* t = Make("Body");
    auto* anim = t->GetGameObject()->AddComponent<TweenAnimation>();
    anim->animationType = TweenAnimationType::LocalMove;
    anim->endValueV3 = {0, 0, 6};
    anim->duration = 1;
    anim->easeType = Ease::Linear;
    // Keeps the tween alive after it finishes, which the restart further down depends on.
    anim->autoKill = false;
    Frames(30);
    EXPECT_NEAR(t->GetLocalPosition().z, 3.0f, 1e-4f);
    // Calls the method by its name, and the result tells whether such a method was found.
    EXPECT_TRUE(t->GetGameObject()->GetComponent<TweenAnimation>()->CallMethod("DOPause"));
    Frames(30);
    EXPECT_NEAR(t->GetLocalPosition().z, 3.0f, 1e-4f);
    anim->DOPlay();
    // 30 frames were played before the pause, so 40 more run past the end at 60; the paused frames
    // must not count.
    Frames(40);
    EXPECT_EQ(t->GetLocalPosition(), Vec3(0, 0, 6));
    EXPECT_TRUE(anim->GetTween().IsActive()); // kept: autoKill is off
    anim->DORestart();
    // A quarter of the way again from the original start: 6 * 0.25 = 1.5. Starting from the
    // current position instead would leave z at 6.
    Frames(15);
    EXPECT_NEAR(t->GetLocalPosition().z, 1.5f, 1e-4f);
    anim->DOKill();
    Frames(30);
    EXPECT_NEAR(t->GetLocalPosition().z, 1.5f, 1e-4f);
    EXPECT_FALSE(anim->GetTween().IsActive());
}
