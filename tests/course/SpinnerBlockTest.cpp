// Math gates on a spinner block: how many discs the next player receives, the
// block's shared counters, the hand-over of the first disc, and the block's
// own coin pile arithmetic.
#include "course/SpinnerBlock.h"
#include "support/CourseFixture.h"
#include "course/ItemPartData.h"

#include "platform/anim/TweenAnimation.h"

#include <climits>

namespace dr::test {
namespace {

// Sends discs through math gates attached to one spinner block and compares the pile that forms at
// the next player with worked totals. Enter delivers a disc to a gate, the gate applies its
// operation through counters held by the block, and the resulting discs land in the launcher's
// StackedBalls. Since gates share those counters, the order of crossings decides the result. A
// second fixture leaves the discs aside and calls DoCalculation or the stack methods directly, to
// check the block's running total, its coin pile and the counting label.
struct Gate {
    ItemOperatoin op;
    int amount;
};
// Both numbers are indexes: gate into the gates of the case, disc into a list that grows when a
// new number first appears.
struct Crossing {
    int gate;
    int disc; // the same disc number twice means one disc crossing two gates
};
// The expected value is the size of the next player's pile after all crossings, taken in the order
// listed.
struct GateCase {
    const char* name;
    std::vector<Gate> gates;
    std::vector<Crossing> crossings;
    int expected;
};

class SpinnerBlockTest : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        AddPlayer(Vec3{0, 0, 0});
        next = AddPlayer(Vec3{0, 0, 10});
        // With player 0 current, the pile goes to the player at z = 10; without a following player
        // no disc would be spawned.
        gm->CurrentPlayerIndex = 0;
        blockObject = scene.CreateObject("Block");
        block = blockObject->AddComponent<SpinnerBlock>();
    }
    ItemPartData* AddGate(Gate g) {
        GameObject* o = scene.CreateObject("Gate", blockObject->GetTransform());
        auto* gate = o->AddComponent<ItemPartData>();
        // The gate reaches the shared counters through this pointer, so all gates made here act on
        // the same block.
        gate->Mainblock = block;
        gate->opertaion = g.op;
        gate->Amount = g.amount;
        return gate;
    }

    Player* next = nullptr;
    GameObject* blockObject = nullptr;
    SpinnerBlock* block = nullptr;
};

TEST_F(SpinnerBlockTest, GateArithmeticDecidesTheNextPile) {
    using enum ItemOperatoin;
    // The first disc at an add gate brings the amount plus itself, later ones only themselves:
    // with +3 and +5, crossing +5 first gives 6 + 1 + 1 + 1 = 9. Subtract swallows discs until its
    // count is met, and divide lets through each n-th. In the X3 and +5 case disc 0 brings 3, is
    // ignored at the second gate, and disc 1 brings 5 + 1, so 9 in all.
    const std::vector<GateCase> cases = {
        {"add 3, four discs: 4 + 1 + 1 + 1", {{ADD, 3}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, 7},
        {"two add gates share one first-use flag", {{ADD, 3}, {ADD, 5}}, {{1, 0}, {0, 1}, {0, 2}, {1, 3}}, 9},
        {"add 0 brings one per disc", {{ADD, 0}}, {{0, 0}, {0, 1}}, 2},
        {"negative add brings one per disc", {{ADD, -4}}, {{0, 0}, {0, 1}}, 2},
        {"subtract 2 swallows the first two of five", {{SUB, 2}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, 3},
        {"subtract 0 lets every disc through", {{SUB, 0}}, {{0, 0}, {0, 1}, {0, 2}}, 3},
        {"two subtract gates share one counter", {{SUB, 2}, {SUB, 2}}, {{0, 0}, {1, 1}, {0, 2}, {1, 3}}, 2},
        {"multiply 3, two discs", {{MUL, 3}}, {{0, 0}, {0, 1}}, 6},
        {"multiply 0 brings nothing", {{MUL, 0}}, {{0, 0}, {0, 1}}, 0},
        {"divide 2, five discs: the 2nd and 4th", {{DIV, 2}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, 2},
        {"divide 1 lets all pass", {{DIV, 1}}, {{0, 0}, {0, 1}, {0, 2}}, 3},
        {"divide 0 lets none pass", {{DIV, 0}}, {{0, 0}, {0, 1}, {0, 2}}, 0},
        {"two divide gates share one counter", {{DIV, 2}, {DIV, 2}}, {{0, 0}, {1, 1}}, 1},
        {"a disc counts at its first gate only", {{MUL, 3}, {ADD, 5}}, {{0, 0}, {1, 0}, {1, 1}}, 9},
        {"mixed gates on one block", {{SUB, 1}, {ADD, 2}}, {{0, 0}, {1, 1}, {0, 2}}, 4},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new block, because the counters and the first-use flag would otherwise
        // carry over from the case before.
        TearDown();
        SetUp();
        std::vector<ItemPartData*> gates;
        for (const Gate& g : c.gates) gates.push_back(AddGate(g));
        std::vector<FireBall*> discs;
        for (const Crossing& x : c.crossings) {
            while (static_cast<int>(discs.size()) <= x.disc) discs.push_back(FlyingDisc());
            Enter(gates[static_cast<size_t>(x.gate)], discs[static_cast<size_t>(x.disc)]);
        }
        EXPECT_EQ(static_cast<int>(launcher->StackedBalls.size()), c.expected);
        // A disc is marked used even when a gate swallows it or lets nothing through, so it cannot
        // count again at another gate.
        for (FireBall* d : discs) EXPECT_TRUE(d->isUsed);
        if (c.expected > 0) {
            EXPECT_EQ(launcher->currentSpinnerBlock.Get(), block);
        }
    }
}

TEST_F(SpinnerBlockTest, CompletedBlockAndForeignObjectsChangeNothing) {
    ItemPartData* gate = AddGate({ItemOperatoin::ADD, 3});
    // Wrong tag, and the right tag without a FireBall (runner objects).
    GameObject* stranger = scene.CreateObject("Stranger");
    stranger->AddComponent<SphereCollider>();
    Enter(gate, stranger->GetComponent<SphereCollider>());
    GameObject* runnerItem = scene.CreateObject("RunnerItem");
    runnerItem->SetTag("Player");
    runnerItem->AddComponent<SphereCollider>();
    Enter(gate, runnerItem->GetComponent<SphereCollider>());
    EXPECT_TRUE(launcher->StackedBalls.empty());
    EXPECT_EQ(Haptics::Get().Count(HapticType::Soft), 0);

    block->isCompleted = true;
    FireBall* disc = FlyingDisc();
    Enter(gate, disc);
    EXPECT_TRUE(launcher->StackedBalls.empty());
    // A completed block does not use the disc up: it stays unmarked, and so does the block.
    EXPECT_FALSE(disc->isUsed);
    EXPECT_FALSE(block->isUsed);
    EXPECT_EQ(Haptics::Get().Count(HapticType::Soft), 0);
    // The tagged runner item and the disc are logged, the stranger is not: the tag is tested
    // before the log line, the FireBall and the completed state after it.
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "Triggered"), 2); // the tagged ones
}

TEST_F(SpinnerBlockTest, DiscsPileUpAtTheNextPlayerAndTheFirstGoesToTheHand) {
    ItemPartData* gate = AddGate({ItemOperatoin::MUL, 3});
    Enter(gate, FlyingDisc());
    ASSERT_EQ(launcher->StackedBalls.size(), 3u);
    // Only the first disc moves to the hand, where it sits at the local origin. The other two stay
    // in the pile at heights 0.7 and 0.9, the places they had before the first was taken away.
    EXPECT_EQ(launcher->StackedBalls[0]->GetTransform()->GetParent(), next->HandParent.Get());
    EXPECT_TRUE(math::Approximately(launcher->StackedBalls[0]->GetTransform()->GetLocalPosition(), Vec3{0, 0, 0}));
    for (int i = 1; i < 3; ++i) {
        Transform* t = launcher->StackedBalls[static_cast<size_t>(i)]->GetTransform();
        EXPECT_EQ(t->GetParent(), next->DiscParentTrans.Get());
        EXPECT_TRUE(math::Approximately(t->GetPosition(), Vec3{1, 0.5f + 0.2f * static_cast<float>(i), 12}));
    }
    // The row counter reads one less than the three discs spawned.
    EXPECT_EQ(block->CurrentRowCount, 2);
    EXPECT_EQ(block->CurrentColumnCount, 0);
    EXPECT_TRUE(block->IsDiscSet());
    // The haptic belongs to the crossing, not to the discs: one for three spawned.
    EXPECT_EQ(Haptics::Get().Count(HapticType::Soft), 1);
}

TEST_F(SpinnerBlockTest, HandOverIsTriedOncePerBlock) {
    // With the pile's parent inactive the hand-over cannot succeed, yet the block still records it
    // as done. Once the parent is active again, a second crossing adds a disc but does not try
    // again, so all three stay in the pile.
    next->DiscParentTrans->GetGameObject()->SetActive(false);
    ItemPartData* gate = AddGate({ItemOperatoin::ADD, 1});
    Enter(gate, FlyingDisc());
    ASSERT_EQ(launcher->StackedBalls.size(), 2u);
    EXPECT_TRUE(block->IsDiscSet());
    next->DiscParentTrans->GetGameObject()->SetActive(true);
    Enter(gate, FlyingDisc());
    for (auto& d : launcher->StackedBalls) EXPECT_EQ(d->GetTransform()->GetParent(), next->DiscParentTrans.Get());
}

TEST_F(SpinnerBlockTest, NoNextPlayerSpawnsNothing) {
    gm->CurrentPlayerIndex = 1; // the last player of the chain
    ItemPartData* gate = AddGate({ItemOperatoin::ADD, 4});
    FireBall* disc = FlyingDisc();
    Enter(gate, disc);
    EXPECT_TRUE(launcher->StackedBalls.empty());
    // The disc is spent at the gate even though there is nobody to receive the result.
    EXPECT_TRUE(disc->isUsed);
}

TEST_F(SpinnerBlockTest, FirstCrossingStopsTheBlockAnimation) {
    auto* spin = blockObject->AddComponent<TweenAnimation>();
    spin->loops = -1;
    ItemPartData* gate = AddGate({ItemOperatoin::ADD, 1});
    Frames(2);
    EXPECT_TRUE(spin->IsPlaying());
    Enter(gate, FlyingDisc());
    // The animation component is removed from the block, not merely paused, so code that holds a
    // pointer to it must not use it after the first crossing.
    EXPECT_EQ(blockObject->GetComponent<TweenAnimation>(), nullptr);
}

TEST_F(SpinnerBlockTest, GateLabelsShowSignAndAmount) {
    const std::pair<Gate, const char*> cases[] = {{{ItemOperatoin::ADD, 5}, "+5"},
                                                  {{ItemOperatoin::SUB, 2}, "-2"},
                                                  {{ItemOperatoin::MUL, 3}, "X3"},
                                                  {{ItemOperatoin::DIV, 2}, "/2"}};
    for (const auto& [g, text] : cases) {
        ItemPartData* gate = AddGate(g);
        gate->Amounttxt = gate->GetGameObject()->AddComponent<TextLabel>();
    }
    // Labels are written during the first frame, so each gate's text field must be assigned before
    // it.
    Frames(1);
    int i = 0;
    // Relies on children being listed in the order they were created, which is also the order of
    // the cases.
    for (Transform* child : blockObject->GetTransform()->Children())
        EXPECT_EQ(child->GetGameObject()->GetComponent<ItemPartData>()->Amounttxt->GetText(), cases[i++].second);
}

TEST_F(SpinnerBlockTest, LastBlockCountsForTheMachine) {
    GameObject* level = scene.CreateObject("Level", nullptr, false);
    auto* details = level->AddComponent<LevelDetails>();
    // The level object is inactive and the test sets the instance itself, so the block finds the
    // details without the level having to run.
    LevelDetails::Instance = details;
    details->DiscCount = scene.CreateObject("Count")->AddComponent<TextLabel>();
    Transform* machine = scene.CreateObject("Machine")->GetTransform();
    details->MachineTrans = machine;
    block->isLastBlock = true;
    ItemPartData* gate = AddGate({ItemOperatoin::ADD, 0});
    Enter(gate, FlyingDisc());
    Enter(gate, FlyingDisc());
    // An add of 0 brings one disc per crossing, so two crossings count 2 for the machine.
    EXPECT_EQ(block->LastCoins(), 2);
    EXPECT_EQ(details->DiscCount->GetText(), "2");
    Frames(3);
    EXPECT_TRUE(math::Approximately(machine->GetRotation(), math::kIdentity));
}

// --- the block's own coin pile ---

class SpinnerPileTest : public SpinnerBlockTest {
  protected:
    void SetUp() override {
        SpinnerBlockTest::SetUp();
        Template("Test/PileCoin",
                 {{"name", "PileCoin"},
                  {"components", {{{"type", "SphereCollider"}, {"radius", 0.1}}, {{"type", "Rigidbody"}}}}});
        block->StackCoinPrefab = TemplateRef("Test/PileCoin");
        block->StackObjectParent.emplace_back(Make("Pile"));
        // The four drop points differ only in x, from 0 to 3, so a coin's x tells which point it
        // came from.
        for (int i = 0; i < 4; ++i) block->InstantiatePos.emplace_back(Make("Drop", nullptr, Vec3{float(i), 5, 0}));
        block->StackCountText = blockObject->AddComponent<TextLabel>();
        gate = AddGate({ItemOperatoin::ADD, 0});
    }
    Transform* Make(const char* name, Transform* parent = nullptr, Vec3 at = Vec3{0, 0, 0}) {
        Transform* t = scene.CreateObject(name, parent)->GetTransform();
        t->SetPosition(at);
        return t;
    }
    void Apply(ItemOperatoin op, int amount) {
        gate->opertaion = op;
        gate->Amount = amount;
        // Calls the calculation directly, without a disc or the trigger, so only the block's total
        // and its own pile are involved.
        gate->DoCalculation();
        Seconds(0.3f); // the label's counter tween
    }
    int Pile() const { return static_cast<int>(block->StackedObjects.size()); }
    std::string Label() const { return block->StackCountText->GetText(); }

    ItemPartData* gate = nullptr;
};

TEST_F(SpinnerPileTest, DoCalculationTotals) {
    using enum ItemOperatoin;
    struct Case {
        int total;
        ItemOperatoin op;
        int amount;
        int expected;
    };
    // Division drops the fraction towards zero, so -7 / 2 is -3, and dividing by 0 gives 0.
    // Results outside int wrap around: INT_MAX * 2 is 4294967294, which wraps to -2, and INT_MIN /
    // -1 stays INT_MIN because its positive counterpart does not fit.
    const Case cases[] = {{2, ADD, 3, 5},
                          {2, SUB, 5, -3},
                          {2, MUL, 3, 6},
                          {7, DIV, 2, 3},
                          {-7, DIV, 2, -3},
                          {7, DIV, 0, 0},
                          {INT_MAX, ADD, 1, INT_MIN},
                          {INT_MAX, MUL, 2, -2},
                          {INT_MIN, DIV, -1, INT_MIN},
                          {INT_MIN, SUB, 1, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " op " + std::to_string(int(c.op)) + " " + std::to_string(c.amount));
        block->CurrentTotalAmount = c.total;
        gate->opertaion = c.op;
        gate->Amount = c.amount;
        // The pile changes by the difference between the new total and the last one, so making
        // them equal first means that no coins are created. Totals of zero or less create none
        // anyway.
        if (c.expected > 0) block->LastStackAmount = c.expected; // nothing to rebuild
        gate->DoCalculation();
        EXPECT_EQ(block->CurrentTotalAmount, c.expected);
        EXPECT_EQ(block->LastStackAmount, c.expected);
    }
}

TEST_F(SpinnerPileTest, PileFollowsTheTotal) {
    // From here on the pile is 2 short of the total: total 5 goes with 3 coins and total 4 with 2.
    // The label follows the coins, not the total.
    Frames(1); // Start: LastStackAmount := 2 with an empty pile
    EXPECT_EQ(block->LastStackAmount, 2);
    Apply(ItemOperatoin::ADD, 3); // 5: three coins more
    EXPECT_EQ(Pile(), 3);
    EXPECT_EQ(Label(), "3");
    Apply(ItemOperatoin::SUB, 1); // 4: the oldest goes
    EXPECT_EQ(Pile(), 2);
    EXPECT_EQ(Label(), "2");
    Apply(ItemOperatoin::SUB, 10); // -6: a negative total leaves the pile
    EXPECT_EQ(Pile(), 2);
    // -6 times 0 gives exactly 0, the one total that clears the pile outright.
    Apply(ItemOperatoin::MUL, 0); // exactly 0 empties the pile and shows 0
    EXPECT_EQ(Pile(), 0);
    EXPECT_EQ(Label(), "0");
    EXPECT_EQ(block->LastStackAmount, 0);
}

TEST_F(SpinnerPileTest, AddUsesDropPointsInTurnAndRemoveTakesTheOldest) {
    block->AddToStack(5);
    ASSERT_EQ(Pile(), 5);
    // The points are used in the order 1, 0, 3, 2 and then again from 1, so the fifth coin falls
    // where the first did.
    const float expectedX[] = {1, 0, 3, 2, 1};
    for (int i = 0; i < 5; ++i) {
        Transform* coin = block->StackedObjects[static_cast<size_t>(i)]->GetTransform();
        EXPECT_FLOAT_EQ(coin->GetPosition().x, expectedX[i]) << i;
        EXPECT_EQ(coin->GetParent(), block->StackObjectParent[0].Get());
    }
    Ref<GameObject> oldest = block->StackedObjects[0];
    // The third coin is held because it becomes the front of the list once the two oldest are
    // removed.
    Ref<GameObject> kept = block->StackedObjects[2];
    block->RemoveFromStack(2);
    EXPECT_FALSE(oldest);
    EXPECT_TRUE(kept);
    EXPECT_EQ(block->StackedObjects[0], kept);
    // Three coins are left and ten are asked for; the removal has to stop at an empty pile.
    block->RemoveFromStack(10); // more than the pile holds: what there is
    EXPECT_EQ(Pile(), 0);
    EXPECT_FALSE(kept);
    Seconds(0.3f);
    EXPECT_EQ(Label(), "0");
}

TEST_F(SpinnerPileTest, ClearStackAndCounterReset) {
    block->AddToStack(3);
    Ref<GameObject> parent = block->StackObjectParent[0]->GetGameObject();
    Ref<GameObject> coin = block->StackedObjects[0];
    block->ClearStack();
    EXPECT_EQ(Pile(), 0);
    // Clearing destroys the pile's parent object together with the coins, so the block cannot
    // stack under that parent afterwards.
    EXPECT_FALSE(parent);
    EXPECT_FALSE(coin);
    block->dividerCount = 4;
    block->reducedCount = 3;
    block->ResetMathOperations();
    EXPECT_EQ(block->dividerCount, 0);
    // Only the divider count is reset; the reduced count keeps its value through the call.
    EXPECT_EQ(block->reducedCount, 3);
}

} // namespace
} // namespace dr::test
