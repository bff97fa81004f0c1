// A stored table restored onto the machine: coins lying on the table or on
// other coins go back asleep where they were; a coin stored in the air falls.
#include "coinmachine/CoinDozerP.h"
#include "support/CoinMachineFixture.h"

#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/ScoreManager.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

#include <string>

namespace dr::test {
namespace {

class CoinDozerPRestoreTest : public CoinMachineFixture {
  protected:
    /// A machine over a 20 x 64 table (Stacks fits on it), its coins under `table`.
    void Machine() {
        CoinKind(0, {{"name", "Coin"},
                     {"scale", {1.5, 0.2, 1.5}},
                     {"components",
                      {{{"type", "CylinderCollider"}, {"radius", 0.5}, {"height", 0.2}},
                       {{"type", "Rigidbody"}, {"isKinematic", true}}}}});
        NewMachine(Vec3{0, 0, 50});
        GameObject* top = scene.CreateObject("Table");
        top->GetTransform()->SetPosition(Vec3{0, -0.5f, 50});
        auto* box = top->AddComponent<BoxCollider>();
        box->size = Vec3{20, 1, 64};
        box->Refresh();
    }
    /// `n` coins in stacks of five on the table (the top coin of each stack
    /// stored first, so it is placed before what carries it), then one in the air.
    static std::vector<Gtransform> Stacks(int n) {
        std::vector<Gtransform> records;
        for (int i = 0; i < n; ++i) {
            Gtransform r;
            const int stack = i / 5, level = 4 - i % 5;
            r.position = Vec3{-9.0f + 1.6f * static_cast<float>(stack % 12), 0.02f + 0.04f * static_cast<float>(level),
                              -9.0f + 1.6f * static_cast<float>(stack / 12)};
            records.push_back(r);
        }
        Gtransform air;
        air.position = Vec3{0, 6, 0};
        records.push_back(air);
        return records;
    }
};

TEST_F(CoinDozerPRestoreTest, LevelStartPlacesTheTableOverFramesAndEndsAsAWholeRestore) {
    Machine();
    Transform* coins = table;
    const std::vector<Gtransform> stored = Stacks(300);
    const std::string text = CoinTableFormat::Write(stored);
    CoinDozerP::SetDozerData(text);
    machine->Setup();
    EXPECT_EQ(coins->ChildCount(), CoinDozerP::kRestorePerFrame);
    EXPECT_TRUE(machine->Restoring());
    size_t frames = 0, placed = coins->ChildCount();
    while (machine->Restoring() && frames < 100) {
        Frames(1);
        ++frames;
        EXPECT_LE(coins->ChildCount() - placed, CoinDozerP::kRestorePerFrame);
        placed = coins->ChildCount();
        // Until the last coin is placed, every coin placed holds still, the
        // ones whose carriers are not placed yet too.
        if (machine->Restoring()) {
            for (Transform* c : coins->Children())
                ASSERT_TRUE(c->GetGameObject()->GetComponent<Rigidbody>()->IsSleeping()) << "frame " << frames;
        }
    }
    ASSERT_FALSE(machine->Restoring());
    ASSERT_EQ(coins->ChildCount(), stored.size());
    EXPECT_EQ(frames, (stored.size() - 1) / CoinDozerP::kRestorePerFrame);
    // As a whole restore leaves them: the stacks asleep where stored, the coin in the air falling.
    Frames(30);
    for (size_t i = 0; i + 1 < stored.size(); ++i) {
        EXPECT_EQ(coins->Children()[i]->GetLocalPosition(), stored[i].position) << "coin " << i;
        EXPECT_TRUE(coins->Children()[i]->GetGameObject()->GetComponent<Rigidbody>()->IsSleeping());
    }
    EXPECT_LT(coins->Children().back()->GetLocalPosition().y, 5.0f);
    EXPECT_EQ(CoinDozerP::DozerData(), text); // a restore writes nothing
}

TEST_F(CoinDozerPRestoreTest, ASaveDuringASpreadRestoreStoresTheWholeTable) {
    Machine();
    const std::vector<Gtransform> stored = Stacks(200);
    CoinDozerP::SetDozerData(CoinTableFormat::Write(stored));
    machine->Setup();
    ASSERT_TRUE(machine->Restoring());
    machine->SaveTableAndPay();
    EXPECT_FALSE(machine->Restoring());
    std::string error;
    const auto saved = CoinTableFormat::Read(CoinDozerP::DozerData(), error);
    ASSERT_TRUE(saved) << error;
    ASSERT_EQ(saved->size(), stored.size());
    for (size_t i = 0; i + 1 < stored.size(); ++i) EXPECT_EQ((*saved)[i].position, stored[i].position) << "coin " << i;
}

// A stored table longer than a frame's reading: the table keeps the scene's
// coins, untouched, until the whole text has read; a fault in its last
// record is then refused whole (one error line) and a sound text replaces
// them and is placed over the next frames.
TEST_F(CoinDozerPRestoreTest, ALongTextIsReadOverFramesBeforeTheTableChanges) {
    const size_t n = 2 * CoinDozerP::kReadPerFrame + 100;
    const std::string good = CoinTableFormat::Write(Stacks(static_cast<int>(n) - 1));
    std::string bad = good;
    bad.replace(bad.rfind("\"coinType\":0"), 12, "\"coinType\":x");
    for (const std::string* text : {static_cast<const std::string*>(&bad), &good}) {
        SCOPED_TRACE(text == &bad ? "a fault in the last record" : "a sound text");
        Machine();
        Transform* coins = table;
        Transform* sceneCoin = scene.CreateObject("SceneCoin", coins)->GetTransform();
        CoinDozerP::SetDozerData(*text);
        errors.clear();
        machine->Setup();
        int frames = 0;
        const auto untouched = [&] { return coins->ChildCount() == 1 && coins->Children().front() == sceneCoin; };
        for (; machine->Restoring() && untouched() && frames < 10; ++frames) {
            EXPECT_EQ(coins->ChildCount(), 1u) << "frame " << frames;
            EXPECT_FALSE(sceneCoin->GetGameObject()->IsDestroyed());
            Frames(1);
        }
        if (text == &bad) {
            EXPECT_FALSE(machine->Restoring());
            EXPECT_EQ(frames, 2) << "refused once the last record is read";
            ASSERT_EQ(coins->ChildCount(), 1u);
            EXPECT_FALSE(sceneCoin->GetGameObject()->IsDestroyed());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("DozerData cannot be read (coin " + std::to_string(n - 1)), std::string::npos)
                << errors[0];
            EXPECT_EQ(CoinDozerP::DozerData(), bad);
        } else {
            EXPECT_EQ(frames, 2) << "read in Setup and two frames";
            EXPECT_EQ(coins->ChildCount(), 0u) << "the scene's coin is gone, the stored ones come from the next frame";
            Frames(1);
            EXPECT_EQ(coins->ChildCount(), CoinDozerP::kRestorePerFrame);
            while (machine->Restoring() && frames < 100) {
                Frames(1);
                ++frames;
            }
            EXPECT_EQ(coins->ChildCount(), n);
            EXPECT_TRUE(errors.empty());
        }
        scene.Destroy(machine->GetGameObject());
        Frames(1);
    }
}

// A save asked for while the stored text is still being read reads and
// places the rest first: the whole stored table is saved.
TEST_F(CoinDozerPRestoreTest, ASaveWhileTheTextIsStillReadStoresTheWholeTable) {
    Machine();
    Transform* coins = table;
    const std::vector<Gtransform> stored = Stacks(static_cast<int>(CoinDozerP::kReadPerFrame) + 50);
    CoinDozerP::SetDozerData(CoinTableFormat::Write(stored));
    machine->Setup();
    ASSERT_TRUE(machine->Restoring());
    ASSERT_EQ(coins->ChildCount(), 0u);
    machine->SaveTableAndPay();
    EXPECT_FALSE(machine->Restoring());
    machine->FinishSave();
    ASSERT_EQ(coins->ChildCount(), stored.size());
    std::string error;
    const auto saved = CoinTableFormat::Read(CoinDozerP::DozerData(), error);
    ASSERT_TRUE(saved) << error;
    ASSERT_EQ(saved->size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ((*saved)[i].position, stored[i].position) << "coin " << i;
}

TEST_F(CoinDozerPRestoreTest, CoinsOnTheTableRestAsleepAndACoinInTheAirFalls) {
    Machine();
    Transform* coins = table;

    // On the table, on that coin, and high in the air.
    CoinDozerP::SetDozerData(
        R"([{"position":{"x":0.0,"y":0.02,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"coinType":0},)"
        R"({"position":{"x":0.3,"y":0.06,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"coinType":0},)"
        R"({"position":{"x":-5.0,"y":4.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"coinType":0}])");
    machine->LoadCoins();
    ASSERT_EQ(coins->ChildCount(), 3u);
    std::vector<Rigidbody*> bodies;
    for (Transform* c : coins->Children()) bodies.push_back(c->GetGameObject()->GetComponent<Rigidbody>());
    ASSERT_TRUE(bodies[0] && bodies[1] && bodies[2]);
    EXPECT_TRUE(bodies[0]->IsSleeping());
    EXPECT_TRUE(bodies[1]->IsSleeping());
    EXPECT_FALSE(bodies[2]->IsSleeping());
    Frames(30);
    EXPECT_EQ(coins->Children()[0]->GetLocalPosition(), (Vec3{0, 0.02f, 0}));
    EXPECT_EQ(coins->Children()[1]->GetLocalPosition(), (Vec3{0.3f, 0.06f, 0}));
    EXPECT_LT(coins->Children()[2]->GetLocalPosition().y, 3.0f);
}

TEST_F(CoinDozerPRestoreTest, CoinsTheMachineCannotHoldArePaidIntoTheWalletAndLeftOutOfTheStoredTable) {
    // A table stored by a machine of another shape, restored onto this one:
    // side walls beside the table, a pusher over its back part and a back
    // wall above the pusher (local z 27.5 to 28.5).
    Machine();
    Transform* coins = table;
    Template("Test/ValuedCoin", {{"name", "Coin"},
                                 {"scale", {1.5, 0.2, 1.5}},
                                 {"components",
                                  {{{"type", "Coinvalue"}, {"index", 0}, {"cValue", 3}},
                                   {{"type", "CylinderCollider"}, {"radius", 0.5}, {"height", 0.2}},
                                   {{"type", "Rigidbody"}, {"isKinematic", true}}}}});
    launcher->FireCoinPrefab = TemplateRef("Test/ValuedCoin");
    const auto fixed = [&](const char* name, Vec3 at, Vec3 size, bool moves) {
        GameObject* o = scene.CreateObject(name);
        o->GetTransform()->SetPosition(at + Vec3{0, 0, 50});
        if (moves) o->AddComponent<Rigidbody>()->isKinematic = true;
        auto* box = o->AddComponent<BoxCollider>();
        box->size = size;
        box->Refresh();
    };
    fixed("WallLeft", {-10.5f, 2, 0}, {1, 6, 64}, false);
    fixed("WallRight", {10.5f, 2, 0}, {1, 6, 64}, false);
    fixed("BackWall", {0, 4.25f, 28}, {20, 6.5f, 1}, false);
    fixed("Pusher", {0, 0.75f, 25}, {19, 1.5f, 20}, true);
    ScoreManager::SetTotalCoins(4);

    const struct {
        Vec3 at;
        bool kept;
        const char* what;
    } cases[] = {
        {{0, 0.1f, 0}, true, "on the table"},
        {{9.3f, 0.1f, 0}, true, "overlapping a wall, its centre on the table's side"},
        {{0, 1.6f, 20}, true, "on the pusher"},
        {{0, 1.42f, 17}, true, "sunk a little into the pusher's top, as coins it carries are"},
        {{0, -3, -40}, true, "falling past the table's front edge"},
        {{0, 0.1f, 20}, false, "inside the pusher"},
        {{11, 0.1f, 0}, false, "its centre inside a wall"},
        {{12.5f, 0.1f, 0}, false, "beyond a wall"},
        {{0, 1.6f, 30}, false, "on the pusher behind the back wall"},
        {{0, 0.1f, -40}, false, "level with the table beyond its front edge, nothing under it"},
        {{0, 2, 28}, false, "its centre inside the back wall, high above the pusher"},
        {{0, 2.05f, 26.6f}, true, "resting on that coin only"},
    };
    std::vector<Gtransform> stored, kept;
    for (const auto& c : cases) {
        Gtransform r;
        r.position = c.at;
        stored.push_back(r);
        if (c.kept) kept.push_back(r);
    }
    CoinDozerP::SetDozerData(CoinTableFormat::Write(stored));
    machine->LoadCoins();

    std::vector<Transform*> placed;
    for (Transform* c : coins->Children())
        if (!c->GetGameObject()->IsDestroyed()) placed.push_back(c);
    ASSERT_EQ(placed.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(placed[i]->GetLocalPosition(), kept[i].position) << "coin " << i;
    // The coin that lay on a refunded one has nothing under it: it falls onto the pusher.
    Frames(30);
    EXPECT_LT(placed.back()->GetLocalPosition().y, 1.8f);
    EXPECT_EQ(ScoreManager::TotalCoins(), 4 + 3 * 6) << "the six coins' value is paid";
    // The stored table is the one placed, so a relaunch before the next
    // save pays nothing twice.
    EXPECT_EQ(CoinDozerP::DozerData(), CoinTableFormat::Write(kept));
    machine->LoadCoins();
    Frames(1);
    EXPECT_EQ(ScoreManager::TotalCoins(), 22);
    EXPECT_EQ(CoinDozerP::DozerData(), CoinTableFormat::Write(kept));
}

} // namespace
} // namespace dr::test
