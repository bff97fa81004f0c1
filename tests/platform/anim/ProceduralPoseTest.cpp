// The procedural character pose, checked by where the body and the hand end up
// in the world (so a flipped sign or axis shows), driven by a real animator.
#include "platform/anim/ProceduralPose.h"

#include "platform/PlatformFrameFixture.h"
#include "platform/anim/Animator.h"

namespace dr {
namespace {

class ProceduralPoseTest : public test::PlatformFrameFixture {
  protected:
    void SetUp() override {
        PlatformFrameFixture::SetUp();
        root = Make("Character");
        body = Make("Body", root);
        body->SetLocalPosition({0, 1, 0});
        head = Make("Head", body);
        head->SetLocalPosition({0, 1.25f, 0});
        shoulder = Make("ArmPivot", body);
        shoulder->SetLocalPosition({0.55f, 0.55f, 0});
        hand = Make("Tip", shoulder);
        hand->SetLocalPosition({0, -0.9f, 0});

        animator = root->GetGameObject()->AddComponent<Animator>();
        animator->controller.AddState("Idle", 1, true)
            .AddState("Stretch", 0.3f, false)
            .AddState("Throw", 0.5f, false)
            .AddState("Recieve", 0.5f, false)
            .AddParameter("StreachIn", AnimatorParameterType::Trigger)
            .AddParameter("Aim", AnimatorParameterType::Float)
            .AddParameter("Fire", AnimatorParameterType::Trigger)
            .AddParameter("Recieve", AnimatorParameterType::Float)
            .AddTransition("Any", "Stretch", "StreachIn", 0.1f)
            .AddTransition("Any", "Throw", "Fire", 0.1f)
            .AddTransition("Throw", "Idle", "", 0.2f, 1);
        animator->Rebuild();
        pose = root->GetGameObject()->AddComponent<ProceduralPose>();
        pose->animator = animator;
        pose->body = body;
        pose->head = head;
        pose->arm = shoulder;
    }
    // Hand position relative to the shoulder, in the character's space.
    Vec3 HandFromShoulder() const { return hand->GetPosition() - shoulder->GetPosition(); }

    Transform* root = nullptr;
    Transform* body = nullptr;
    Transform* head = nullptr;
    Transform* shoulder = nullptr;
    Transform* hand = nullptr;
    Animator* animator = nullptr;
    ProceduralPose* pose = nullptr;
};

TEST_F(ProceduralPoseTest, StretchLeansBackAndWindsTheArmUpBehind) {
    Frames(10);
    EXPECT_LT(HandFromShoulder().y, -0.7f) << "idle: the arm hangs";
    EXPECT_GT(body->Up().y, 0.97f) << "idle sway stays small";

    animator->SetTrigger("StreachIn");
    Frames(30);
    EXPECT_EQ(animator->GetCurrentStateName(), "Stretch");
    EXPECT_LT(body->Up().z, -0.15f) << "the body leans back, away from the throw";
    const Vec3 wound = HandFromShoulder();
    EXPECT_GT(wound.y, 0.3f) << math::ToLogString(wound);
    EXPECT_LT(wound.z, -0.2f) << "the hand is behind the shoulder: " << math::ToLogString(wound);

    // The throw swings the hand through to the front.
    animator->SetTrigger("Fire");
    Frames(16); // a little past the middle of a 0.5 s throw
    EXPECT_EQ(animator->GetCurrentStateName(), "Throw");
    EXPECT_GT(HandFromShoulder().z, 0.4f) << math::ToLogString(HandFromShoulder());
    EXPECT_GT(body->Up().z, 0.05f) << "the body follows the throw forward";
    Frames(60);
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
    EXPECT_LT(HandFromShoulder().y, -0.7f) << "back to hanging";
}

// The "Aim" float leans the body sideways towards the side it names, in any state.
TEST_F(ProceduralPoseTest, AimLeansSideways) {
    struct Case {
        float aim;
        float minX, maxX;
    };
    const Case cases[] = {{-1, -1, -0.15f}, {0, -0.08f, 0.08f}, {1, 0.15f, 1}, {0.5f, 0.05f, 0.25f}};
    animator->SetTrigger("StreachIn");
    for (const Case& c : cases) {
        animator->SetFloat("Aim", c.aim);
        Frames(30);
        const float x = body->Up().x;
        EXPECT_GE(x, c.minX) << "aim " << c.aim;
        EXPECT_LE(x, c.maxX) << "aim " << c.aim;
    }
}

// The catch reaches out at phase 0 and draws the arms in through 1 and 2; a
// phase jump is smoothed over a few frames instead of snapping.
TEST_F(ProceduralPoseTest, CatchPhasesDrawTheArmsIn) {
    animator->Play("Recieve");
    float reach[3] = {};
    for (int phase = 0; phase < 3; ++phase) {
        animator->SetFloat("Recieve", static_cast<float>(phase));
        animator->Play("Recieve");
        Frames(20);
        reach[phase] = HandFromShoulder().z;
    }
    EXPECT_GT(reach[0], 0.6f) << "arms reach forward to catch";
    EXPECT_GT(reach[0], reach[1]);
    EXPECT_GT(reach[1], reach[2]);

    animator->SetFloat("Recieve", 0);
    Frames(1);
    const float afterOne = HandFromShoulder().z;
    EXPECT_GT(afterOne, reach[2] + 0.01f);
    EXPECT_LT(afterOne, reach[0] - 0.05f) << "one frame after the jump the arm is still on its way";

    pose->smoothing = 0;
    animator->SetFloat("Recieve", 2);
    Frames(1);
    EXPECT_NEAR(HandFromShoulder().z, reach[2], 0.02f) << "without smoothing the pose snaps";
}

// The pose turns pivots away from their own rest rotations, and works without an
// animator (idle) or with missing pivots.
TEST_F(ProceduralPoseTest, KeepsRestRotationsAndToleratesMissingParts) {
    body->SetLocalRotation(math::Euler(0, 90, 0));
    pose->animator = Ref<Animator>{};
    pose->head = Ref<Transform>{};
    Frames(30);
    EXPECT_GT(glm::dot(body->Forward(), Vec3{1, 0, 0}), 0.98f) << "the body's own yaw is kept";
    EXPECT_LT(HandFromShoulder().y, -0.7f);
    EXPECT_TRUE(math::Approximately(head->GetLocalRotation(), math::kIdentity)) << "unreferenced pivots are left alone";
}

} // namespace
} // namespace dr
