// Sideways steering: drag thresholds, the smoothed follow, the band -7..7 and
// the way back from beyond it, the lean, and the turn body's spin.
#include "runner/PlayerMovementDragSpline.h"

#include "platform/anim/TweenAnimation.h"
#include "support/RunnerFixture.h"

namespace dr::test {
namespace {

// Feeds drags into the steering component and checks where the runner's local x ends up.
// PlayerMoveInput adds the scaled drag to targetvector, and the following frames pull x towards it
// by a lerp while holding it within the band. The follower is stopped in SetUp so that it does not
// move the runner as well. The lean test goes through the pointer input instead, and the spin test
// calls DoRoundRotate directly.
class SteeringTest : public RunnerFixture {
  protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        follower->SetFollowing(false);
        steerObject = runner->GetGameObject();
        steer = steerObject->AddComponent<PlayerMovementDragSpline>();
        PlayerMovementDragSpline::Instance = steer;
        steer->MovementLerpSpeed = 10;
        steerObject->GetTransform()->SetLocalPosition(Vec3{0, 0.25f, 0});
    }
    float X() const { return steerObject->GetTransform()->GetLocalPosition().x; }

    GameObject* steerObject = nullptr;
    PlayerMovementDragSpline* steer = nullptr;
};

TEST_F(SteeringTest, DragsBelowTwoTenthsOrOutsidePlayDoNotSteer) {
    struct Case {
        Vec2 drag;
        GameStat state;
        float target;
    };
    // The length of the drag is compared with 0.2, not its x: {0.12, 0.16} is 0.2 long and steers
    // by 0.12, while 0.15 is dropped.
    for (Case c : {Case{{0.15f, 0}, GameStat::PLAYING, 0}, Case{{0.2f, 0}, GameStat::PLAYING, 0.2f},
                   Case{{0.12f, 0.16f}, GameStat::PLAYING, 0.12f}, Case{{5, 0}, GameStat::START, 0},
                   Case{{5, 0}, GameStat::TRANSITION, 0}, Case{{5, 0}, GameStat::OVER, 0}}) {
        // Drags add up in the target, so each row starts from zero again.
        steer->targetvector = Vec3{0, 0, 0};
        gm->currentGameState = c.state;
        steer->PlayerMoveInput(c.drag);
        EXPECT_FLOAT_EQ(steer->targetvector.x, c.target) << c.drag.x << "," << c.drag.y;
    }
}

TEST_F(SteeringTest, SensitivityScalesTheDragAndYAccumulatesWithoutMovingTheRunner) {
    steer->currentSensitivity = 0.14f;
    steer->MovementLerpSpeed = 1000; // k clamps to 1: jumps to the target
    steer->PlayerMoveInput(Vec2{50, 30});
    // 50 x 0.14 = 7, right on the edge of the band, so the band does not cut it; y gets 30 x 0.14
    // = 4.2.
    EXPECT_FLOAT_EQ(steer->targetvector.x, 7.0f);
    EXPECT_FLOAT_EQ(steer->targetvector.y, 4.2f);
    Frames(1);
    EXPECT_FLOAT_EQ(X(), 7.0f);
    EXPECT_FLOAT_EQ(steer->movementVectorInput.y, 4.2f);
    EXPECT_FLOAT_EQ(steerObject->GetTransform()->GetLocalPosition().y, 0.25f);
    EXPECT_FLOAT_EQ(steerObject->GetTransform()->GetLocalPosition().z, 0.0f);
}

TEST_F(SteeringTest, TheBandHoldsTheRunnerUntilTheTargetComesBackInside) {
    steer->MovementLerpSpeed = 1000;
    struct Step {
        float drag;
        float target;
        float x;
    };
    // Only the position is held in the band, not the target. After 12 - 3 = 9 the runner stays at
    // 7, and it moves again when the next drag brings the target to 5.
    for (Step s : {Step{12, 12, 7}, Step{-3, 9, 7}, Step{-4, 5, 5}, Step{-20, -15, -7}, Step{15, 0, 0}}) {
        steer->PlayerMoveInput(Vec2{s.drag, 0});
        Frames(1);
        EXPECT_FLOAT_EQ(steer->targetvector.x, s.target);
        EXPECT_FLOAT_EQ(X(), s.x) << "after a drag of " << s.drag;
    }
}

TEST_F(SteeringTest, SmoothingFollowsTheTargetByTheLerpFactor) {
    steer->MovementLerpSpeed = 6; // k = 6 / 60 = 0.1 a frame
    steer->PlayerMoveInput(Vec2{4, 0});
    Frames(1);
    // 0.1 x 4 = 0.4; the next frame adds 0.1 x 3.6, which gives 0.76.
    EXPECT_NEAR(X(), 0.4f, 1e-5);
    Frames(1);
    EXPECT_NEAR(X(), 0.76f, 1e-5);
    gm->currentGameState = GameStat::OVER;
    Frames(5);
    EXPECT_NEAR(X(), 0.76f, 1e-5) << "no steering outside play";
}

TEST_F(SteeringTest, TurnBodyLeansTowardsTheDragAndComesBack) {
    Transform* walk = Make("Walk", steerObject->GetTransform());
    Transform* turn = Make("Turn", steerObject->GetTransform());
    steer->PlayerWalkBody = walk;
    steer->PlayerTurnBody = turn;
    steer->isRotationOn = true;
    steer->RotateSensitivity = 1000;
    Input::Pointer().Down(100, 100);
    Frames(1);
    Input::Pointer().Move(160, 100); // Mouse X = 6, lean a = 6 x 5 x 0.5 = 15
    Frames(1);
    const Vec3 f = turn->Forward();
    // The lean is the x of a facing direction whose z is 1, not an angle: 15 turns the body by
    // atan(15), about 86 degrees.
    EXPECT_NEAR(std::atan2(f.x, f.z), std::atan2(15.0f, 1.0f), 1e-3);
    Input::Pointer().Up();
    Frames(1);
    EXPECT_NEAR(turn->Forward().x, 0.0f, 1e-4);
    EXPECT_NEAR(turn->Forward().z, 1.0f, 1e-4);
}

TEST_F(SteeringTest, RoundRotateTwiceRestartsAndResetsOnceAfterTheSecondCall) {
    Transform* turn = Make("Turn", steerObject->GetTransform());
    auto* spin = turn->GetGameObject()->AddComponent<TweenAnimation>();
    spin->animationType = TweenAnimationType::LocalRotate;
    spin->endValueV3 = Vec3{0, 360, 0};
    spin->isRelative = true;
    spin->duration = 0.5f;
    spin->autoPlay = false;
    spin->autoKill = false;
    steer->PlayerTurnBody = turn;
    steer->PlayerRotateanimation = spin;
    Frames(1);

    steer->DoRoundRotate();
    Frames(15); // 0.25 s into the spin
    steer->DoRoundRotate();
    Frames(20); // 0.58 s after the first call, 0.33 s after the second
    // A reset left over from the first call would have come by now and shown here as the identity
    // rotation; the second call has to replace it.
    EXPECT_FALSE(math::Approximately(turn->GetLocalRotation(), math::kIdentity)) << "still spinning";
    Frames(12); // 0.53 s after the second call
    EXPECT_TRUE(math::Approximately(turn->GetLocalRotation(), math::kIdentity));
}

} // namespace
} // namespace dr::test
