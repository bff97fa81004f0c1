// Wandering bots: the walk, the one jump with its side and impulse, and the catching volume.
#include "course/AiBot.h"
#include "support/CourseFixture.h"
#include "course/TriggerChecker.h"

#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"

namespace dr::test {
namespace {

class AiBotTest : public CourseFixture {
  protected:
    AiBot* Bot(int type, Vec3 at = Vec3{0, 0, 0}) {
        Transform* parent = scene.CreateObject("Lane")->GetTransform();
        parent->SetPosition(at);
        GameObject* o = scene.CreateObject("Bot", parent, false);
        animator = o->AddComponent<Animator>();
        animator->controller.AddState("Walk")
            .AddParameter("Blend", AnimatorParameterType::Float)
            .AddParameter("LJump", AnimatorParameterType::Trigger)
            .AddParameter("RJump", AnimatorParameterType::Trigger);
        body = o->AddComponent<Rigidbody>();
        body->useGravity = false;
        o->AddComponent<SphereCollider>()->SetTrigger(true);
        AiBot* bot = o->AddComponent<AiBot>();
        bot->botTypeIndex = type;
        bot->pAnimator = animator;
        bot->rb = body;
        o->SetActive(true);
        return bot;
    }
    Animator* animator = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(AiBotTest, AngleDirSigns) {
    struct Case {
        Vec3 target;
        float expected;
    };
    // Bot facing +z with +y up: cross(fwd, d) . up is positive for a disc on the +x side.
    const Case cases[] = {{{3, 0, 1}, 1}, {{-3, 0, 1}, -1}, {{0, 0, 5}, 0}, {{0, 4, 0}, 0}};
    for (const Case& c : cases) EXPECT_EQ(AiBot::AngleDir(math::kForward, c.target, math::kUp), c.expected);
}

TEST_F(AiBotTest, JumpsOnceTowardsTheDiscWithAnImpulseOfDistanceSquaredOverTwo) {
    struct Case {
        Vec3 disc;
        const char* trigger;
        const char* log;
        float speed; // mass 1: speed = impulse
    };
    const Case cases[] = {{{2, 0, 0}, "LJump", " 0 - Left ", 2},
                          {{-4, 0, 0}, "RJump", " 0 - Right ", 8},
                          {{0, 0, 2}, "RJump", " 0 - Right ", 2}}; // in the forward-up plane
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        TearDown();
        SetUp();
        AiBot* bot = Bot(0);
        FireBall* disc = MakeDisc("Disc", c.disc);
        Enter(bot, disc);
        EXPECT_TRUE(bot->isUsed);
        EXPECT_EQ(animator->TriggerCount(c.trigger), 1);
        EXPECT_TRUE(Logged(errors, c.log));
        EXPECT_NEAR(math::Magnitude(body->GetVelocity()), c.speed, 1e-3f);
        EXPECT_GT(glm::dot(body->GetVelocity(), c.disc), 0);
        Enter(bot, MakeDisc("Second", Vec3{-5, 0, 0}));
        EXPECT_EQ(animator->TriggerCount("LJump") + animator->TriggerCount("RJump"), 1);
    }
}

TEST_F(AiBotTest, WanderingBotWalksTheCycleAndStopsAfterTheJump) {
    AiBot* bot = Bot(1);
    Transform* t = bot->GetTransform();
    bot->localMovementX = 4;
    bot->localMovementXTime = 1;
    Frames(1); // Start: first leg towards -2 over 1 s
    EXPECT_FLOAT_EQ(animator->GetFloat("Blend"), 1);
    Seconds(0.5f);
    EXPECT_NEAR(t->GetLocalPosition().x, -1, 0.05f); // linear
    float lo = 0, hi = 0;
    float blendAt2 = 0;
    for (int f = 0; f < 4 * 60; ++f) { // to 4.5 s: one whole cycle and the start of the next
        Frames(1);
        lo = std::min(lo, t->GetLocalPosition().x);
        hi = std::max(hi, t->GetLocalPosition().x);
        EXPECT_FLOAT_EQ(t->GetLocalPosition().y, 0);
        if (f == 90) blendAt2 = animator->GetFloat("Blend");
    }
    EXPECT_NEAR(lo, -2, 1e-3f);
    EXPECT_NEAR(hi, 2, 1e-3f);
    EXPECT_FLOAT_EQ(blendAt2, -1);
    EXPECT_LT(t->GetLocalPosition().x, -0.5f); // the second cycle is under way
    EXPECT_TRUE(bot->WalkHandle());

    body->SetKinematic(true); // keep the jump out of the walk check
    bot->CheckDirection(MakeDisc("Disc", Vec3{0, 0, 3})->GetTransform());
    EXPECT_FALSE(bot->WalkHandle());
    Seconds(3.0f); // the move under way ends at -2; none follows
    EXPECT_NEAR(t->GetLocalPosition().x, -2, 1e-4f);
}

TEST_F(AiBotTest, StandingBotStaysPut) {
    AiBot* bot = Bot(0, Vec3{5, 0, 0});
    Seconds(3);
    EXPECT_TRUE(math::Approximately(bot->GetTransform()->GetLocalPosition(), Vec3{0, 0, 0}));
    EXPECT_FALSE(bot->WalkHandle());
}

TEST_F(AiBotTest, CatchingVolumeDestroysDiscsAndEndsTheMatchOnTheLast) {
    AiBot* bot = Bot(0);
    GameObject* volume = scene.CreateObject("Catch", bot->GetTransform());
    volume->AddComponent<SphereCollider>()->SetTrigger(true);
    auto* checker = volume->AddComponent<TriggerChecker>();
    checker->myBot = bot;
    FireBall* first = FlyingDisc();
    FireBall* last = FlyingDisc();
    GameObject* stranger = scene.CreateObject("Stranger");
    stranger->AddComponent<SphereCollider>();

    Enter(checker, stranger->GetComponent<SphereCollider>());
    EXPECT_FALSE(stranger->IsDestroyed());
    Enter(checker, first);
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_FALSE(Logged(errors, "Game Over"));
    Enter(checker, last);
    const auto collision = std::find(errors.rbegin(), errors.rend(), "collision : Bot");
    const auto over = std::find(errors.rbegin(), errors.rend(), "Game Over");
    ASSERT_NE(over, errors.rend());
    EXPECT_LT(over, collision); // reversed: the game-over line comes after the collision line
    EXPECT_EQ(gm->currentGameState, GameStat::OVER);
    EXPECT_FALSE(bot->isUsed); // the catching volume does not make it jump
}

} // namespace
} // namespace dr::test
