// The runner's stack: layout, fire settings, firing while the finger is held,
// the return to walking, door shots, pick-ups and a spinner block's coins.
#include "runner/PlayerMain.h"

#include "course/SpinnerBlock.h"
#include "match/BodyCaps.h"
#include "platform/core/Time.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "support/RunnerFixture.h"

namespace dr::test {
namespace {

// Fills the runner's stack, takes objects off it by shots, door shots or a sequence, and checks
// what is left through StackCount() and Layout(). Timers and sequences move on only while Frames()
// runs, at 1/60 s a frame unless a step is given; Hold() and Release() stand for the finger. The
// spinner tests reuse this fixture and go the other way, from a block's pile to the stack.
// StackCount() can exceed the size of StackedObjects, because objects beyond the cap exist only as
// a number.
class PlayerMainTest : public RunnerFixture {
  protected:
    // Entry i gets force 100 + i and rate 10 + i, so the values on the runner tell which entry was
    // chosen.
    void Settings(std::vector<float> thresholds) {
        runner->fireSettings.clear();
        for (size_t i = 0; i < thresholds.size(); ++i)
            runner->fireSettings.push_back(
                FireForceClass{"", thresholds[i], 100.0f + static_cast<float>(i), 10.0f + static_cast<float>(i)});
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) runner->AddToStack(0);
    }
};

TEST_F(PlayerMainTest, FireSettingIsTheLastThresholdReachedAndFollowsEveryChange) {
    Settings({0, 10, 20});
    struct Case {
        int stack;
        float force;
        float rate;
    };
    for (Case c : {Case{0, 100, 10}, Case{9, 100, 10}, Case{10, 101, 11}, Case{19, 101, 11}, Case{20, 102, 12},
                   Case{25, 102, 12}}) {
        // The objects are destroyed before the list is cleared; clearing alone would leave them in
        // the scene.
        for (auto& o : runner->StackedObjects)
            if (o) Destroy(o.Get());
        runner->StackedObjects.clear();
        Fill(c.stack);
        // Needed for the row with an empty stack, where Fill adds nothing and so triggers no
        // re-evaluation.
        runner->UpdatefireSetting();
        EXPECT_EQ(runner->fireForce, c.force) << "stack " << c.stack;
        EXPECT_EQ(runner->fireRate, c.rate) << "stack " << c.stack;
    }
    // A shot re-evaluates: 20 -> 19 falls back to the second entry.
    runner->Shoot();
    EXPECT_EQ(runner->StackCount(), 24);
    // The last row left 25, so six shots in all end at 19, below the threshold of 20, and the
    // entry with rate 11 applies.
    for (int i = 0; i < 5; ++i) runner->Shoot();
    EXPECT_EQ(runner->StackCount(), 19);
    EXPECT_EQ(runner->fireRate, 11);
}

TEST_F(PlayerMainTest, NoThresholdReachedPicksTheFirstAndAnEmptyListKeepsTheRunnersOwn) {
    Settings({5, 10});
    Fill(2);
    // Adding alone has to choose the setting, as nothing calls UpdatefireSetting here. Two objects
    // reach neither 5 nor 10, so the first entry applies.
    EXPECT_EQ(runner->fireRate, 10);
    EXPECT_EQ(runner->fireForce, 100);

    runner->fireSettings.clear();
    runner->fireRate = 15;
    runner->fireForce = 5;
    Fill(3);
    runner->UpdatefireSetting();
    EXPECT_EQ(runner->fireRate, 15);
    EXPECT_EQ(runner->fireForce, 5);
}

TEST_F(PlayerMainTest, StackLaysOutNewestAtTheParentAndCloses) {
    Fill(3);
    // Positions run from oldest to newest: the newest sits at the origin and each older one 0.5
    // higher. A shot takes the newest, and the rest move down a step.
    EXPECT_EQ(Layout(), (std::vector<Vec3>{{0, 1, 0}, {0, 0.5f, 0}, {0, 0, 0}}));
    runner->Shoot();
    EXPECT_EQ(Layout(), (std::vector<Vec3>{{0, 0.5f, 0}, {0, 0, 0}}));
}

TEST_F(PlayerMainTest, AddbulkBuildsIndexPlusOneObjectsAndKeepsTheSpacing) {
    runner->Addbulk(2);
    ASSERT_EQ(runner->StackCount(), 3);
    EXPECT_EQ(Layout(), (std::vector<Vec3>{{0, 1, 0}, {0, 0.5f, 0}, {0, 0, 0}}));
    runner->Addbulk(1);
    EXPECT_EQ(Layout(), (std::vector<Vec3>{{0, 2, 0}, {0, 1.5f, 0}, {0, 1, 0}, {0, 0.5f, 0}, {0, 0, 0}}));
}

TEST_F(PlayerMainTest, HeldFingerFiresAtTheRateAndTheTimerRunsOnAfterRelease) {
    // With an empty list no shot can swap the rate, so the interval stays 1 / 10 = 0.1 s.
    runner->fireSettings.clear();
    runner->fireRate = 10;
    Fill(20);
    runner->ModeOnFire();
    EXPECT_FALSE(follower->IsFollowing());
    EXPECT_EQ(runner->playerState, playerState::Fire);
    runner->fireTimer = 0;

    // Frames of 1/64 s: 0.1 s is reached on every seventh frame (0.109 s).
    const float dt = 1.0f / 64.0f;
    Hold();
    std::vector<int> shotFrames;
    for (int f = 1; f <= 28; ++f) {
        const int before = runner->StackCount();
        Frames(1, dt);
        if (runner->StackCount() < before) shotFrames.push_back(f);
    }
    // Each shot restarts the timer from zero. If the 0.009 s overshoot were carried over, the
    // shots would fall on frames 7, 13, 20 and 26.
    EXPECT_EQ(shotFrames, (std::vector<int>{7, 14, 21, 28}));

    Release();
    Frames(16, dt); // 0.25 s without a shot
    EXPECT_EQ(runner->StackCount(), 16);
    Hold();
    Frames(1, dt);
    EXPECT_EQ(runner->StackCount(), 15) << "the timer ran on: the next press fires at once";

    Frames(1, 0.35f); // a long frame still fires once
    EXPECT_EQ(runner->StackCount(), 14);
}

TEST_F(PlayerMainTest, NoFiringOutsidePlayOrWhileWalking) {
    runner->fireSettings.clear();
    runner->fireRate = 10;
    Fill(3);
    Hold();
    Frames(30);
    EXPECT_EQ(runner->StackCount(), 3) << "walking";
    // Now in fire mode with the finger still held, so the game state alone holds the shots back.
    runner->ModeOnFire();
    gm->currentGameState = GameStat::OVER;
    runner->fireTimer = 0;
    Frames(30);
    EXPECT_EQ(runner->StackCount(), 3);
    EXPECT_EQ(runner->fireTimer, 0) << "the timer does not run outside play";
}

TEST_F(PlayerMainTest, ShotObjectBecomesABodyLeavingFromTheFirePoint) {
    Fill(2);
    runner->fireForce = 7;
    // Taken before the shot, which removes the object from StackedObjects; the Ref also tells
    // whether it still exists.
    Ref<GameObject> top = runner->StackedObjects.back();
    runner->Shoot();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetTransform()->GetParent(), nullptr);
    EXPECT_TRUE(math::Approximately(top->GetTransform()->GetPosition(), firePoint->GetPosition()));
    EXPECT_NE(top->GetComponent<Rigidbody>(), nullptr);
    auto* box = top->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsEnabled());
    EXPECT_FALSE(box->isTrigger);
}

TEST_F(PlayerMainTest, LastShotWalksOnHalfASecondLaterAndPreparesTheNextBlock) {
    GameObject* b = scene.CreateObject("Block");
    auto* block = b->AddComponent<SpinnerBlock>();
    auto* spin = b->AddComponent<TweenAnimation>();
    block->DTA = spin;
    levelData->LevelSpinnerBlock = {block};
    Fill(1);
    runner->ModeOnFire();
    runner->Shoot();
    EXPECT_EQ(runner->playerState, playerState::Move);
    EXPECT_FALSE(follower->IsFollowing());
    Frames(29);
    EXPECT_FALSE(follower->IsFollowing());
    Frames(2);
    EXPECT_TRUE(follower->IsFollowing());
    EXPECT_EQ(levelData->currentBlockIndex, 1);
}

TEST_F(PlayerMainTest, DoorShotFliesTheNewestToTheDestinationAndAnEmptyStackDoesNothing) {
    Transform* target = Make("Target");
    target->SetPosition(Vec3{0, 2, 20});
    runner->ShootDoor(target); // empty: nothing
    EXPECT_EQ(runner->StackCount(), 0);
    Fill(2);
    Ref<GameObject> top = runner->StackedObjects.back();
    runner->ShootDoor(target);
    EXPECT_EQ(runner->StackCount(), 1);
    // 35 frames, about 0.58 s, are enough for the flight to end. The object gets no Rigidbody,
    // unlike one fired by Shoot().
    Frames(35);
    ASSERT_TRUE(top);
    EXPECT_TRUE(math::Approximately(top->GetTransform()->GetPosition(), Vec3{0, 2, 20}));
    EXPECT_EQ(top->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(PlayerMainTest, PastItsCapTheStackCarriesACountAndShotsTakeItFirst) {
    const int cap = static_cast<int>(BodyCaps::kStackObjects);
    Fill(cap + 20);
    // Addbulk(9) adds ten, so cap + 30 are carried while the list stays at the cap.
    runner->Addbulk(9);
    EXPECT_EQ(runner->StackCount(), cap + 30);
    ASSERT_EQ(runner->StackedObjects.size(), BodyCaps::kStackObjects);
    const std::vector<Vec3> layout = Layout();
    EXPECT_EQ(layout.back(), (Vec3{0, 0, 0}));
    EXPECT_EQ(layout.front(), runner->Stack.YOffset * static_cast<float>(cap - 1));
    Ref<GameObject> top = runner->StackedObjects.back();
    runner->ShootDoorMany(nullptr, 30); // the 30 counted beyond the cap: nothing flies
    EXPECT_EQ(runner->StackCount(), cap);
    EXPECT_TRUE(top && top->GetTransform()->GetParent() == runner->StackObjectParent.Get());
    // The surplus is used up, so this shot has to take a real object.
    runner->Shoot();
    EXPECT_EQ(runner->StackCount(), cap - 1);
    EXPECT_FALSE(top && top->GetTransform()->GetParent() == runner->StackObjectParent.Get()) << "a body flew";
}

TEST_F(PlayerMainTest, SpreadDoorShotsFireOnTimeFromOneSequenceWhateverTheirNumber) {
    struct Case {
        int shots;
        int carried;
        std::vector<int> left; // the stack after 0.1, 0.3, 0.5, 0.7 and 0.85 s
    };
    for (const Case& c : {Case{4, 6, {6, 5, 4, 3, 2}}, Case{2147483647, 600, {0, 0, 0, 0, 0}},
                          Case{3, 0, {0, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.shots);
        runner->ShootDoorMany(nullptr, runner->StackCount());
        Fill(c.carried);
        // Four shots over 0.8 s fall at 0.2, 0.4, 0.6 and 0.8 s, and the samples lie between them.
        // With 2147483647 shots about 268 million are due by 0.1 s, far more than the 600 carried,
        // so the stack is already empty.
        runner->StartSequence(StackCarrier::ShootSpread({}, c.shots, 0.8f));
        std::vector<int> left;
        double t0 = Time::time;
        for (double at : {0.1, 0.3, 0.5, 0.7, 0.85}) {
            while (Time::time - t0 < at - 1e-6) Frames(1);
            left.push_back(runner->StackCount());
        }
        EXPECT_EQ(left, c.left); // shots beyond the stack fire nothing
    }
}

TEST_F(PlayerMainTest, PickingUpTakesItemsOnly) {
    GameObject* item = scene.CreateObject("Item");
    item->SetTag("Item");
    item->AddComponent<BoxCollider>()->SetTrigger(true);
    GameObject* other = scene.CreateObject("Other");
    other->SetTag("Coin");
    other->AddComponent<BoxCollider>()->SetTrigger(true);
    Ref<GameObject> itemRef(item);
    runner->OnTriggerEnter(item->GetComponent<Collider>());
    runner->OnTriggerEnter(other->GetComponent<Collider>());
    EXPECT_EQ(runner->StackCount(), 1);
    EXPECT_FALSE(itemRef);
}

// Adds a block with a pile of four coins and sets the runner walking, so that the tests can see
// SpinnerSattle stop it and start it again.
class SpinnerSattleTest : public PlayerMainTest {
  protected:
    void SetUp() override {
        PlayerMainTest::SetUp();
        levelData->LocalUptime = 0.1f;
        Template("Test/Coin", {{"name", "Coin"}, {"components", {{{"type", "BoxCollider"}}}}});
        GameObject* b = scene.CreateObject("Block");
        b->GetTransform()->SetPosition(Vec3{5, 0, 10});
        block = b->AddComponent<SpinnerBlock>();
        block->StackCoinPrefab = TemplateRef("Test/Coin");
        block->StackObjectParent = {Make("Pile", b->GetTransform())};
        block->InstantiatePos = {Make("Drop", b->GetTransform())};
        block->PipeTransform = Make("Pipe", b->GetTransform());
        // Both amounts start at zero so that AddToStack(4) makes a pile of exactly four.
        block->CurrentTotalAmount = 0;
        block->LastStackAmount = 0;
        block->AddToStack(4);
        ASSERT_EQ(block->StackedObjects.size(), 4u);
        follower->SetFollowing(true);
    }
    SpinnerBlock* block = nullptr;
};

TEST_F(SpinnerSattleTest, FourCoinsAllReachTheStackAlsoAfterThePileIsCleared) {
    const double t0 = Time::time;
    runner->StartSequence(runner->SpinnerSattle(block));
    EXPECT_FALSE(follower->IsFollowing());
    EXPECT_TRUE(block->isSettale);
    // Step 4 begins after the pipe's second: coins leave at +0.2 ... +0.8 s and
    // each lands 0.4 s after it left; the pile is cleared at +0.9 s.
    const float dt = 1.0f / 64.0f;
    std::vector<double> landed;
    bool clearedBeforeLastTwo = false;
    // Three seconds cover the pipe's second, the clearing at +0.9 s and the 1 s pause after it,
    // 2.9 s in all.
    for (int f = 0; f < 3 * 64; ++f) {
        const int before = runner->StackCount();
        Frames(1, dt);
        // Times count from the end of the pipe's second. A frame adds one entry however many coins
        // land in it, so four entries also show that no two landed together.
        if (runner->StackCount() > before) landed.push_back(Time::time - t0 - 1.0);
        // At +0.9 s the coins due at 0.6 and 0.8 s have landed and two are still in the air;
        // clearing the pile must not take those along.
        if (block->StackedObjects.empty() && runner->StackCount() == 2) clearedBeforeLastTwo = true;
    }
    ASSERT_EQ(landed.size(), 4u);
    const double expected[] = {0.6, 0.8, 1.0, 1.2};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(landed[i], expected[i], 2.5 * dt) << "coin " << i;
    EXPECT_TRUE(clearedBeforeLastTwo);
    EXPECT_EQ(runner->StackCount(), 4);
    EXPECT_TRUE(follower->IsFollowing()) << "walking again 1 s after the pile was cleared";
}

TEST_F(SpinnerSattleTest, ARaisedPipeOnlyPausesForOneSecond) {
    // Set beforehand, so the sequence takes the short way: no coin moves, and walking resumes
    // between frame 59 and frame 61, about 1 s.
    block->isSettale = true;
    runner->StartSequence(runner->SpinnerSattle(block));
    EXPECT_FALSE(follower->IsFollowing());
    Frames(59);
    EXPECT_FALSE(follower->IsFollowing());
    Frames(2);
    EXPECT_TRUE(follower->IsFollowing());
    EXPECT_EQ(runner->StackCount(), 0);
    EXPECT_EQ(block->StackedObjects.size(), 4u);
}

} // namespace
} // namespace dr::test
