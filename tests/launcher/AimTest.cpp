// Aim input on the real scene: stretch, shake, caps and the bonus aim clamps.
#include "support/GameSceneFixture.h"

#include "platform/anim/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/scene/GameObject.h"

#include <cmath>
#include <functional>

using namespace dr;
using dr::test::GameSceneTest;

namespace {

// Drives the launcher with a simulated pointer on the real scene and compares where it ends up
// with the vectors the hammer exposes. Begin has to come before DragTo, because it sets the press
// point and the rest position that later checks measure from. Each test then overrides the limits
// on gm() that matter to it and drags again, so the new limits apply from the next frame. The two
// bonus tests at the end skip this fixture and call the bonus handlers themselves.
class AimTest : public GameSceneTest {
  protected:
    /// Builds the scene, starts play and presses; `beforePress` runs just
    /// before the press.
    void Begin(const std::function<void()>& beforePress = {}) {
        Build();
        StartPlay();
        // The hook runs after Build, because hammer() and gm() need the scene, and before the
        // press, so a changed delay already counts for this pull.
        if (beforePress) beforePress();
        x0 = 270;
        y0 = 480;
        Press(x0, y0);
        Frame();
        rest = hammer()->startStreachingPos;
    }
    /// One drag frame with the pointer at (x0 + dx, y0 + dy).
    void DragTo(float dx, float dy) {
        // Offsets count from the press point and not from the last drag, so repeating a call holds
        // the pointer still.
        MoveTo(x0 + dx, y0 + dy);
        Frame();
    }
    Vec3 Launcher() const { return hammer()->GetTransform()->GetPosition(); }
    float x0 = 0, y0 = 0;
    Vec3 rest{0, 0, 0};
};

} // namespace

TEST_F(AimTest, PullBackStretchesAlongTheDragAndStraightBackKeepsTheBlendAtZero) {
    Begin();
    // A limit of 1000 keeps this pull below the shake threshold, so the position can be compared
    // exactly.
    gm()->maxStreachingMagnitude = 1000;
    DragTo(0, -150);
    const float a = std::min(math::Magnitude(hammer()->Direction), gm()->MaxTrajectorymagnitude);
    // The way comes from Direction1 and the length from Direction, capped at
    // MaxTrajectorymagnitude; the launcher moves against Direction1.
    const Vec3 expected = rest - math::Normalize(hammer()->Direction1) * gm()->StreachingMultiplayer * a;
    EXPECT_TRUE(math::Approximately(Launcher(), expected));
    EXPECT_LT(Launcher().z, rest.z);
    EXPECT_NEAR(PlayerAt(0)->PlayerAnimator->GetFloat("Aim"), 0, 1e-6f);
    EXPECT_GT(hammer()->Direction.z, 0.1f);
}

TEST_F(AimTest, ForwardDragClampsTheAimButTheStretchFollowsThePointer) {
    Begin();
    gm()->maxStreachingMagnitude = 1000;
    DragTo(0, 100);
    EXPECT_FLOAT_EQ(hammer()->Direction.z, 0.1f);
    EXPECT_LT(hammer()->Direction1.z, 0);
    EXPECT_GT(Launcher().z, rest.z);
}

TEST_F(AimTest, LongDragShakesInXAndZOnlyAroundTheCappedStretch) {
    Begin();
    gm()->maxStreachingMagnitude = 2;
    gm()->MaxTrajectorymagnitude = 1000;
    // The random range of -1 to 1 times 0.05 bounds the shake at 0.05 on each axis; the checks add
    // 1e-5 for rounding.
    gm()->vibratingMin = -1;
    gm()->vibratingMax = 1;
    gm()->PlayerVibratingMAgnitude = 0.05f;
    const float s = gm()->StreachingMultiplayer;
    bool moved = false;
    Vec3 last = Launcher();
    for (int i = 1; i <= 10; ++i) {
        DragTo(3.0f * static_cast<float>(i), -300);
        const Vec3 u = math::Normalize(hammer()->Direction1);
        // The pull is longer than the limit of 2, so the shake centres on a stretch of exactly 2
        // times the multiplier. The centre is worked out again each frame because the drag drifts
        // sideways.
        const Vec3 centre = rest - u * s * 2.0f;
        const Vec3 off = Launcher() - centre;
        EXPECT_FLOAT_EQ(Launcher().y, rest.y);
        EXPECT_LE(std::fabs(off.x), 0.05f + 1e-5f);
        EXPECT_LE(std::fabs(off.z), 0.05f + 1e-5f);
        moved = moved || !math::Approximately(Launcher(), last);
        last = Launcher();
    }
    EXPECT_TRUE(moved);
}

TEST_F(AimTest, DragExactlyAtTheShakeLimitDoesNotShake) {
    Begin();
    gm()->MaxTrajectorymagnitude = 1000;
    // Equal ends leave the random range a single value, 5, so any shake would show as a large
    // offset and could not pass by a lucky draw near zero.
    gm()->vibratingMin = 5;
    gm()->vibratingMax = 5;
    gm()->PlayerVibratingMAgnitude = 1;
    gm()->maxStreachingMagnitude = 1000;
    DragTo(40, -200);
    // The first drag only measures the pull. With the limit set to exactly that length, the same
    // drag lands on the boundary, which must still count as not shaking.
    gm()->maxStreachingMagnitude = math::Magnitude(hammer()->Direction);
    DragTo(40, -200);
    const Vec3 expected =
        rest - math::Normalize(hammer()->Direction1) * gm()->StreachingMultiplayer * gm()->maxStreachingMagnitude;
    EXPECT_TRUE(math::Approximately(Launcher(), expected));
}

TEST_F(AimTest, StretchLengthIsCappedButTheAimDirectionIsNot) {
    Begin();
    // Only the launcher's travel is capped, here to 1 times the multiplier; Direction keeps its
    // full length.
    gm()->MaxTrajectorymagnitude = 1;
    gm()->maxStreachingMagnitude = 1000;
    DragTo(0, -400);
    EXPECT_GT(math::Magnitude(hammer()->Direction), 1);
    EXPECT_NEAR(math::Distance(Launcher(), rest), gm()->StreachingMultiplayer * 1.0f, 1e-4f);
}

TEST_F(AimTest, SidewaysDragBendsTheCurveAndBlendsTheAim) {
    Begin();
    // Taken before any drag, so the middle point is that of the straight curve.
    const float straightX = hammer()->trajectoryPoints[hammer()->trajectoryPoints.size() / 2].x;
    // The blend covers only a tenth of the remaining way per call, so the drag is held for many
    // frames to let it build up.
    for (int i = 0; i < 30; ++i) DragTo(120, -150);
    Frame();
    const float bentX = hammer()->trajectoryPoints[hammer()->trajectoryPoints.size() / 2].x;
    EXPECT_GT(std::fabs(bentX - straightX), 0.5f);
    EXPECT_NE(PlayerAt(0)->PlayerAnimator->GetFloat("Aim"), 0);
    // Both ends of the curve stay where the turn set them.
    EXPECT_TRUE(
        math::Approximately(hammer()->trajectoryPoints.back(), Vec3(hammer()->point3.x, 0.5f, hammer()->point3.z)));
}

TEST_F(AimTest, TheSceneShowsTheLineOnThePressFrame) {
    Begin();
    EXPECT_TRUE(hammer()->LR->IsEnabled());
    EXPECT_FALSE(hammer()->IsStreatchInRunning());
}

TEST_F(AimTest, LineShowsOnlyAfterTheStretchDelayAndAPressRestartsIt) {
    // The delay must be in place before the press, since the press starts the wait.
    Begin([this] { hammer()->LRStretchDelay = 0.5f; });
    EXPECT_FALSE(hammer()->LR->IsEnabled());
    RunFor(0.5f); // 0.25 s of game time at time scale 0.5
    EXPECT_FALSE(hammer()->LR->IsEnabled());
    // Now 1.1 s have run, which is 0.55 s of game time and just past the 0.5 s delay.
    RunFor(0.6f);
    EXPECT_TRUE(hammer()->LR->IsEnabled());
    Release();
    Frame();
    EXPECT_FALSE(hammer()->LR->IsEnabled());
    EXPECT_FALSE(hammer()->IsStreatchInRunning());
}

TEST_F(GameSceneTest, BonusAimClampsReachAndWorldX) {
    Build();
    Obj("InputCamera")->GetComponent<Camera>()->orthographicSize = 30; // 0.0625 units per pixel
    gm()->currentGameState = GameStat::BONUS;
    Player* last = PlayerAt(2);
    gm()->CurrentPlayer = last;
    struct Case {
        Vec3 playerAt;
        float dxPixels, dyPixels;
        float expectZ, expectAimX;
    };
    // Direction runs from the pointer back to the press, so -320 pixels become +20 units. From x =
    // 30 that would aim at x = 50, which the world limit cuts to 35; the limit is on the aimed
    // point, not on the sideways pull.
    const Case cases[] = {
        {{0, 1, 64}, 0, -100, 80, 0},      // a short pull still aims 80 ahead
        {{0, 1, 64}, 0, -4000, 210, 0},    // a long pull aims at most 210 ahead
        {{30, 1, 64}, -320, -100, 80, 35}, // +20 sideways from x = 30 aims at x = 35
    };
    for (const Case& c : cases) {
        last->GetTransform()->SetPosition(c.playerAt);
        // Once a bonus shot is taken, further presses are ignored, so the flag is cleared for each
        // case.
        hammer()->isBonusShoot = false;
        Input::Pointer().Reset();
        Press(270, 480);
        Frame();
        hammer()->BonusMouseDown();
        MoveTo(270 + c.dxPixels, 480 + c.dyPixels);
        Frame();
        hammer()->BonusMouseDrag();
        EXPECT_FLOAT_EQ(hammer()->Direction.z, c.expectZ);
        const Vec3 f = last->GetTransform()->Forward();
        // The aim point lies at the player's own height, so the turn must be level. The third case
        // looks along (5, 0, 80).
        const Vec3 aim{c.expectAimX, c.playerAt.y, c.playerAt.z + c.expectZ};
        EXPECT_LT(math::Angle(f, math::Normalize(aim - c.playerAt)), 0.05f);
        Release();
        Frame();
    }
}

// The first release latches isBonusShoot, even without a press before it. The press and release
// that follow must then add no StreachIn and no second Fire.
TEST_F(GameSceneTest, BonusReleaseIsTakenOnceAndOpensTheWinScreenAfterItsDelays) {
    Build();
    gm()->currentGameState = GameStat::BONUS;
    gm()->CurrentPlayer = PlayerAt(2);
    gm()->GameWinDelay = 1;
    hammer()->BonusMouseUp();
    EXPECT_TRUE(hammer()->isBonusShoot);
    EXPECT_EQ(PlayerAt(2)->PlayerAnimator->TriggerCount("Fire"), 1);
    hammer()->BonusMouseDown();
    hammer()->BonusMouseUp();
    EXPECT_EQ(PlayerAt(2)->PlayerAnimator->TriggerCount("StreachIn"), 0);
    EXPECT_EQ(PlayerAt(2)->PlayerAnimator->TriggerCount("Fire"), 1);
    // The delays add up to 0.5 + 2 + GameWinDelay = 3.5 s; the two checks stand at 3.4 s and 3.6
    // s, on either side of it.
    RunFor(0.5f + 2 + 0.9f);
    EXPECT_EQ(gm()->currentGameState, GameStat::BONUS);
    RunFor(0.2f);
    EXPECT_EQ(gm()->currentGameState, GameStat::COMPLETED);
}
