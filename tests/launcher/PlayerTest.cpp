// The character's animator commands and its bonus preview.
#include "EngineTest.h"
#include "launcher/Player.h"
#include "platform/anim/Animator.h"
#include "platform/core/Time.h"
#include "platform/render/TextLabel.h"
#include "platform/render/TrajectoryPredictor.h"
#include "platform/scene/Assets.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

using namespace dr;

namespace {

// Instantiates the character template into a bare scene and calls the Player's methods directly,
// reading the effects back from its animator, trajectory preview and count label. The scene is a
// member, so it exists before SetUp instantiates anything into it. Tests run a frame or call
// LateUpdate by hand only where an effect depends on it, which keeps each step separate.
class PlayerTest : public dr::test::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The root must be set before the template is loaded by its relative name. A failed
        // assertion in SetUp keeps the test body from running, so the tests use player and anim
        // unchecked.
        Assets::SetRoot(DR_TEST_ASSETS);
        auto tmpl = Assets::LoadTemplate("Prefabs/Character");
        ASSERT_TRUE(tmpl);
        player = Instantiate(tmpl.get())->GetComponent<Player>();
        ASSERT_TRUE(player);
        anim = player->PlayerAnimator.Get();
        ASSERT_TRUE(anim);
    }
    Scene scene;
    Player* player = nullptr;
    Animator* anim = nullptr;
};

} // namespace

TEST_F(PlayerTest, TemplateCarriesTheReferencesAndAnimatorNames) {
    EXPECT_TRUE(player->HandParent);
    EXPECT_TRUE(player->DiscCounttxt);
    EXPECT_TRUE(player->launchPoint);
    EXPECT_TRUE(player->launchObject);
    EXPECT_TRUE(player->DiscParentTrans);
    EXPECT_TRUE(player->tp);
    // The component's own default is 150 units/s; the character template sets the
    // speed at which the bonus coins, under the world's gravity, land on the table.
    EXPECT_FLOAT_EQ(Player().force, 150);
    EXPECT_FLOAT_EQ(player->force, 31.0f);
    // The names must match the animator's spelling exactly. "Recieve" is both a parameter and a
    // state, and both are checked.
    for (const char* p : {"StreachIn", "Aim", "Fire", "Recieve"}) EXPECT_TRUE(anim->HasParameter(p)) << p;
    EXPECT_TRUE(anim->controller.FindState("Recieve"));
}

TEST_F(PlayerTest, AimBlendMovesATenthOfTheWay) {
    // Each call adds a tenth of what is left: 0.1, then 0.1 + 0.09 = 0.19, then 0.19 + 0.081 =
    // 0.271. No frame runs in between, so the step is per call and not per second.
    const float expected[] = {0.1f, 0.19f, 0.271f};
    for (float e : expected) {
        player->SteatchInBlend(1);
        EXPECT_NEAR(anim->GetFloat("Aim"), e, 1e-6f);
    }
    const float now = anim->GetFloat("Aim");
    // A target equal to the current value must leave the blend where it is.
    player->SteatchInBlend(now);
    EXPECT_FLOAT_EQ(anim->GetFloat("Aim"), now);
    player->SteatchInBlend(-1);
    EXPECT_NEAR(anim->GetFloat("Aim"), now + (-1 - now) * 0.1f, 1e-6f);
}

// RecieveDisc enters the state at once, without a frame. The three catch calls then set the same
// parameter to 0, 1 and 2, one value per phase.
TEST_F(PlayerTest, TriggersAndCatchPhases) {
    player->SteatchIn();
    EXPECT_EQ(anim->TriggerCount("StreachIn"), 1);
    player->RecieveDisc();
    EXPECT_EQ(anim->GetCurrentStateName(), "Recieve");
    EXPECT_FLOAT_EQ(anim->GetFloat("Recieve"), 0);
    player->RecievingDisc();
    EXPECT_FLOAT_EQ(anim->GetFloat("Recieve"), 1);
    player->RecievedDisc();
    EXPECT_FLOAT_EQ(anim->GetFloat("Recieve"), 2);
}

TEST_F(PlayerTest, PreviewOnlyAfterSetupAndLaunchObjectHiddenByFire) {
    // Remembered so the frame before Setup can be shown to leave the launch object as the template
    // had it.
    const bool templateVisibility = player->launchObject->IsActiveSelf();
    scene.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(player->tp->Points().empty());
    EXPECT_EQ(player->launchObject->IsActiveSelf(), templateVisibility);

    player->Setup();
    EXPECT_TRUE(player->isSetup);
    EXPECT_TRUE(player->launchObject->IsActiveSelf());
    EXPECT_FLOAT_EQ(player->tp->accuracy, 0.99f);
    EXPECT_EQ(player->tp->iterationLimit, 600);
    // The preview points are read after a frame and must begin at the launch point.
    scene.RunFrame(1.0f / 60.0f);
    ASSERT_FALSE(player->tp->Points().empty());
    EXPECT_TRUE(math::Approximately(player->tp->Points().front(), player->launchPoint->GetPosition()));

    player->Fire();
    EXPECT_EQ(anim->TriggerCount("Fire"), 1);
    EXPECT_FALSE(player->launchObject->IsActiveSelf());
    // One more frame shows that the regular update does not bring the launch object back after
    // Fire.
    scene.RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(player->launchObject->IsActiveSelf());
}

TEST_F(PlayerTest, CountLabelRidesAboveAPileOfFortyAndComesBackDown) {
    TextLabel* label = player->DiscCounttxt.Get();
    ASSERT_TRUE(label);
    // Taken while the pile is empty, this is the height the label must return to.
    const float own = label->GetTransform()->GetLocalPosition().y;
    auto disc = Assets::LoadTemplate("Prefabs/Disc");
    ASSERT_TRUE(disc);
    Transform* holder = player->DiscParentTrans.Get();
    std::vector<GameObject*> pile;
    float top = 0;
    for (int i = 0; i < 40; ++i) {
        // Discs sit 0.15 apart, so the fortieth is 0.5 + 39 * 0.15 = 6.35 above the player.
        const Vec3 at = player->GetTransform()->GetPosition() + Vec3{0, 0.5f + 0.15f * static_cast<float>(i), -1};
        GameObject* d = Instantiate(disc.get(), at, math::kIdentity);
        d->GetTransform()->SetParent(holder, true);
        top = std::max(top, d->GetTransform()->GetPosition().y);
        pile.push_back(d);
    }
    player->LateUpdate();
    EXPECT_GT(label->GetTransform()->GetPosition().y, top + 0.5f) << "the count is read above the top disc";

    for (GameObject* d : pile) scene.Destroy(d);
    // The frame lets the destruction go through before the label is placed again.
    scene.RunFrame(1.0f / 60);
    player->LateUpdate();
    EXPECT_FLOAT_EQ(label->GetTransform()->GetLocalPosition().y, own) << "a small pile leaves the label where it was";
}

TEST_F(PlayerTest, CountLabelFollowsEveryChangeOfThePileAndStaysPutWhileNothingChanges) {
    TextLabel* label = player->DiscCounttxt.Get();
    ASSERT_TRUE(label);
    Transform* lt = label->GetTransform();
    const float own = lt->GetLocalPosition().y;
    auto disc = Assets::LoadTemplate("Prefabs/Disc");
    ASSERT_TRUE(disc);
    const Vec3 base = player->GetTransform()->GetPosition();
    // Puts a disc at a height above the player and parents it with its world position kept, so the
    // height holds under either parent.
    auto add = [&](Transform* under, float height) {
        GameObject* d = Instantiate(disc.get(), base + Vec3{0, height, -1}, math::kIdentity);
        d->GetTransform()->SetParent(under, true);
        return d;
    };
    auto labelAbove = [&] { return lt->GetPosition().y - base.y; };
    const float clearance = player->labelClearance;
    const float high = own + 10; // well above where the label sits on its own

    GameObject* top = add(player->DiscParentTrans.Get(), high);
    GameObject* lower = add(player->DiscParentTrans.Get(), high - 2);
    player->LateUpdate();
    // The label follows the highest disc, not the last one added, which is 2 lower.
    EXPECT_NEAR(labelAbove(), high + clearance, 1e-3f);

    // Version changes when the transform is written, so an equal value after three updates proves
    // that the label was not even rewritten with the same position.
    const uint64_t placed = lt->Version();
    for (int i = 0; i < 3; ++i) player->LateUpdate();
    EXPECT_EQ(lt->Version(), placed) << "nothing changed: the label is not placed again";

    // The disc moves without any change of parent or count, so watching the number of children
    // alone would miss it.
    top->GetTransform()->SetPosition(base + Vec3{0, high + 3, -1});
    player->LateUpdate();
    EXPECT_NEAR(labelAbove(), high + 3 + clearance, 1e-3f) << "a disc of the pile moved up";

    // The disc still exists at high + 3 but no longer belongs to the pile, so the lower one at
    // high - 2 decides.
    top->GetTransform()->SetParent(nullptr, true);
    player->LateUpdate();
    EXPECT_NEAR(labelAbove(), high - 2 + clearance, 1e-3f) << "the top disc left the pile";

    // Inactive discs do not count. With no visible disc left the label goes back to its own
    // height.
    lower->SetActive(false);
    player->LateUpdate();
    EXPECT_FLOAT_EQ(lt->GetLocalPosition().y, own) << "the last disc was hidden";

    // Discs under HandParent count as well as those under DiscParentTrans.
    add(player->HandParent.Get(), high + 1);
    player->LateUpdate();
    EXPECT_NEAR(labelAbove(), high + 1 + clearance, 1e-3f) << "a disc came into the hand";
}
