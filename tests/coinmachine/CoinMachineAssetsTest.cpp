// The coin machine fragment, the coin, course and effect templates load, and the
// pieces they build are wired to their own objects.
#include "coinmachine/CoinCollector.h"
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/Coinvalue.h"
#include "course/AiBot.h"
#include "course/ItemPartData.h"
#include "course/ItemWall.h"
#include "course/SpinnerBlock.h"
#include "course/TriggerChecker.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Assets.h"
#include "support/CourseFixture.h"

#include <filesystem>

namespace dr::test {
namespace {

// The tests instantiate assets from the test asset folder into the fixture's scene and check the
// objects that come out: their components, tags, and the references between their parts. Single
// pieces and levels come from templates, the coin machine from a scene fragment, and SetUp must
// give the loader its root before either can be found. Several tests finish by requiring the
// fixture's error list to be empty, so a piece that builds but reports a problem fails too.
class CoinMachineAssetsTest : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        Assets::SetRoot(DR_TEST_ASSETS);
    }
};

TEST_F(CoinMachineAssetsTest, EveryTemplateLoads) {
    namespace fs = std::filesystem;
    int loaded = 0;
    for (const char* dir : {"Prefabs/Course", "Prefabs/Coins", "Prefabs/Effects"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(DR_TEST_ASSETS) / dir)) {
            // Templates are named without an extension, so only the stem is kept: a file for Small
            // in Prefabs/Coins gives "Prefabs/Coins/Small". Each directory entry is taken for a
            // template, so a stray file there fails the test.
            const std::string path = std::string(dir) + "/" + entry.path().stem().string();
            SCOPED_TRACE(path);
            auto t = Assets::LoadTemplate(path);
            ASSERT_TRUE(t);
            EXPECT_NE(Instantiate(t.get()), nullptr);
            ++loaded;
        }
    }
    // Without this count, empty directories would pass with nothing checked.
    EXPECT_GT(loaded, 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CoinMachineAssetsTest, CoinKindsAndValues) {
    const std::tuple<const char*, int, int> kinds[] = {{"Small", 0, 1}, {"Medium", 1, 5}, {"Large", 2, 10}};
    for (auto [name, index, value] : kinds) {
        GameObject* coin = Instantiate(Assets::LoadTemplate(std::string("Prefabs/Coins/") + name).get());
        ASSERT_NE(coin, nullptr);
        EXPECT_EQ(coin->GetComponent<Coinvalue>()->index, index);
        EXPECT_EQ(coin->GetComponent<Coinvalue>()->cValue, value);
        EXPECT_NE(coin->GetComponent<FireBall>(), nullptr);
        EXPECT_TRUE(coin->GetComponent<FireBall>()->rb);
        EXPECT_EQ(coin->GetTag(), "Player"); // the bonus shot's walls take them; restored coins become "Coin"
    }
}

TEST_F(CoinMachineAssetsTest, SpinnerBlocksCarryTheirGatesAndLabels) {
    // The number in the template's name is also its gate count: SpinnerBlock3 must hold three
    // ItemPartData.
    for (int n = 2; n <= 4; ++n) {
        GameObject* block = Instantiate(Assets::LoadTemplate("Prefabs/Course/SpinnerBlock" + std::to_string(n)).get());
        ASSERT_NE(block, nullptr);
        auto gates = block->GetComponentsInChildren<ItemPartData>();
        EXPECT_EQ(static_cast<int>(gates.size()), n);
        for (ItemPartData* g : gates) {
            // The earlier blocks stay in the scene while the next is built, so a gate bound to
            // another copy's block shows up here.
            EXPECT_EQ(g->Mainblock.Get(), block->GetComponent<SpinnerBlock>());
            ASSERT_TRUE(g->Amounttxt);
            EXPECT_TRUE(g->Amounttxt->GetTransform()->IsChildOf(g->GetTransform()));
        }
    }
    // The labels are read only after a frame has run, and only on the last root, the block built
    // last.
    Frames(1);
    for (ItemPartData* g : scene.Roots().back()->GetComponentsInChildren<ItemPartData>())
        EXPECT_EQ(g->Amounttxt->GetText(), ItemPartData::LabelText(g->opertaion, g->Amount));
}

TEST_F(CoinMachineAssetsTest, BotsAreWiredToThemselves) {
    GameObject* spot = Instantiate(Assets::LoadTemplate("Prefabs/Course/BotWalking").get());
    AiBot* bot = spot->GetComponentInChildren<AiBot>();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->botTypeIndex, 1);
    EXPECT_TRUE(bot->pAnimator && bot->rb);
    // The checker must point at the bot of this same instance.
    EXPECT_EQ(spot->GetComponentInChildren<TriggerChecker>()->myBot.Get(), bot);
}

TEST_F(CoinMachineAssetsTest, MachineFragmentBuildsTheTable) {
    auto fragment = Assets::LoadScene("Scenes/CoinMachine");
    ASSERT_TRUE(fragment);
    ASSERT_TRUE(fragment->InstantiateScene(scene));
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(machine->coinParent);
    // The heap a fresh install finds waits out of play until the level's
    // build asks the machine for its table; with nothing stored, it is that heap.
    ASSERT_TRUE(machine->startHeap);
    EXPECT_FALSE(machine->startHeap->GetGameObject()->IsActiveInHierarchy());
    // Counted before Setup, which moves the coins: afterwards the whole count must be under
    // coinParent and none left under startHeap.
    const size_t heap = machine->startHeap->ChildCount();
    EXPECT_GE(heap, 150u) << "a table heaped to its front";
    EXPECT_EQ(machine->coinParent->ChildCount(), 0u);
    machine->Setup();
    EXPECT_EQ(machine->coinParent->ChildCount(), heap);
    EXPECT_EQ(machine->startHeap->ChildCount(), 0u);
    for (Transform* c : machine->coinParent->Children()) {
        EXPECT_TRUE(c->GetGameObject()->IsActiveInHierarchy());
        EXPECT_EQ(c->GetGameObject()->GetTag(), "Coin");
        EXPECT_NE(c->GetGameObject()->GetComponent<Coinvalue>(), nullptr);
    }
    EXPECT_NE(CoinCollector::Instance.Get(), nullptr);
    EXPECT_NE(EffectManager::Instance.Get(), nullptr);
    const int walls = static_cast<int>(scene.Find("CoinMachine")->GetComponentsInChildren<ItemWall>().size());
    EXPECT_GE(walls, 2);
    // The scene's coins lie still on the table and the pusher moves.
    Transform* pusher = scene.Find("CoinMachine/Pusher")->GetTransform();
    // Forward is towards negative z, so after two seconds the pusher must be more than 1 below
    // this value. The pose is sampled at one instant, so a change to the stroke's length or timing
    // can fail the check although the pusher moves.
    const float z0 = pusher->GetPosition().z;
    Seconds(2);
    EXPECT_LT(pusher->GetPosition().z, z0 - 1);
    for (Transform* c : machine->coinParent->Children()) EXPECT_GT(c->GetPosition().y, -0.2f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
} // namespace dr::test

namespace dr::test {
namespace {

TEST_F(CoinMachineAssetsTest, LevelCoursesAreWiredInsideTheirLevel) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        auto level = Assets::LoadTemplate("LevelsPrefab/Level" + std::to_string(n));
        ASSERT_TRUE(level);
        GameObject* root = Instantiate(level.get());
        ASSERT_NE(root, nullptr);
        auto blocks = root->GetComponentsInChildren<SpinnerBlock>();
        EXPECT_GE(blocks.size(), 2u);
        // Exactly one block in a level may be marked last; none or two both fail.
        EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](SpinnerBlock* b) { return b->isLastBlock; }), 1);
        for (ItemPartData* g : root->GetComponentsInChildren<ItemPartData>()) {
            ASSERT_TRUE(g->Mainblock);
            EXPECT_TRUE(g->GetTransform()->IsChildOf(g->Mainblock->GetTransform()));
            // Level 1 teaches the choice: the straight throw (along x 0.8, the
            // launcher's offset) meets only good gates; the traps lie to the side.
            auto* box = g->GetGameObject()->GetComponent<BoxCollider>();
            ASSERT_NE(box, nullptr);
            const float x = g->GetTransform()->GetPosition().x;
            // The gate counts as hit when x 0.8 lies inside its half width less a 0.6 margin. A
            // gate 4 wide reaches 1.4: centred at x 0 it is 0.8 away and on the line, at x 3 it is
            // 2.2 away and to the side.
            const bool onStraightLine = std::abs(x - 0.8f) < box->size.x * 0.5f - 0.6f;
            if (n == 1 && onStraightLine) {
                EXPECT_TRUE(g->opertaion == ItemOperatoin::ADD || g->opertaion == ItemOperatoin::MUL);
            }
        }
        Destroy(root);
        // The frame after Destroy clears this level away before the next one is built.
        Frames(1);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
} // namespace dr::test
