// The machine's limits: coins that fall below the kill height leave the game
// (never saved, dropped at load), the table's body cap at load, and the
// level's counters after the restart payout.
#include "coinmachine/CoinCollector.h"
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/Coinvalue.h"
#include "match/BodyCaps.h"
#include "support/CoinMachineFixture.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/SphereCollider.h"

namespace dr::test {
namespace {

class CoinMachineLimitsTest : public CoinMachineFixture {
  protected:
    void SetUp() override {
        CoinMachineFixture::SetUp();
        CoinKind(0, {{"name", "CoinSmall"},
                     {"components",
                      {{{"type", "FireBall"}},
                       {{"type", "Coinvalue"}, {"index", 0}, {"cValue", 1}},
                       {{"type", "Rigidbody"}, {"isKinematic", true}}}}});
        NewMachine(Vec3{0, 1, 50});
        machine->KillHeight = -10;
    }
    GameObject* TableCoin(Vec3 local, int value = 1) {
        GameObject* o = scene.CreateObject("Coin", table);
        o->SetTag("Coin");
        o->GetTransform()->SetLocalPosition(local);
        o->AddComponent<Coinvalue>()->cValue = value;
        o->AddComponent<SphereCollider>()->radius = 0.3f;
        return o;
    }
    size_t LiveCoins() const {
        size_t n = 0;
        for (Transform* c : table->Children()) n += c->GetGameObject()->IsDestroyed() ? 0 : 1;
        return n;
    }
    static std::string Records(const std::vector<float>& heights) {
        std::vector<Gtransform> records;
        for (float y : heights) {
            Gtransform g;
            g.position = Vec3{0, y, 0};
            records.push_back(g);
        }
        return CoinTableFormat::Write(records);
    }
};

TEST_F(CoinMachineLimitsTest, CoinsBelowTheKillHeightAreDestroyedAndNeverSaved) {
    TableCoin(Vec3{0, 0, 0});
    // Held through a Ref because the object is destroyed during the test; the Ref then tests
    // false, where a raw pointer would dangle.
    Ref<GameObject> fallen = TableCoin(Vec3{0, -50, 0}); // world y -49: far under the table
    TableCoin(Vec3{0, -10.5f, 0});                       // world y -9.5: still above it
    // The fallen coin is left out of the collected table even though no frame has yet removed it.
    EXPECT_EQ(machine->CollectTable().size(), 2u);       // before any frame
    Frames(1);
    EXPECT_FALSE(fallen);
    machine->SaveData();
    EXPECT_EQ(machine->coinPos.size(), 2u);
}

TEST_F(CoinMachineLimitsTest, AStoredCoinBelowTheKillHeightIsDroppedAtLoad) {
    CoinDozerP::SetDozerData(Records({0.5f, -200.0f, 0.25f}));
    // Cleared so that the final check sees only errors raised by the load itself.
    errors.clear();
    machine->LoadCoins();
    EXPECT_EQ(LiveCoins(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CoinMachineLimitsTest, ATableLoadsAtMostItsCapAndPaysTheCoinsBeyondIt) {
    ScoreManager::SetTotalCoins(10);
    CoinDozerP::SetDozerData(Records(std::vector<float>(BodyCaps::kCoinsOnTable + 5, 0.5f)));
    errors.clear();
    machine->LoadCoins();
    EXPECT_EQ(LiveCoins(), BodyCaps::kCoinsOnTable);
    // The five beyond the cap are paid like coins the machine cannot hold, and
    // the stored table, saved with the payment, holds the coins placed.
    EXPECT_EQ(ScoreManager::TotalCoins(), 15);
    std::string error;
    const auto stored = CoinTableFormat::Read(CoinDozerP::DozerData(), error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->size(), BodyCaps::kCoinsOnTable);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("5 coin(s) beyond the table's cap of 2000 paid into the wallet: +5"), std::string::npos)
        << errors[0];
    // The next launch finds the table within its cap: nothing more is paid.
    Frames(1);
    machine->LoadCoins();
    Frames(1);
    EXPECT_EQ(ScoreManager::TotalCoins(), 15);
}

TEST_F(CoinMachineLimitsTest, APayoutPastTheTopOf32BitsLeavesTheWalletFullWithOneLine) {
    struct Case {
        int before;
        int collected;
        int after;
    };
    int collectedSoFar = 0; // a payout pays what was collected since the one before
    for (const Case c : {Case{2147483640, 18, 2147483647}, Case{2147483647, 1, 2147483647}, Case{100, 18, 118}}) {
        SCOPED_TRACE(c.before);
        ScoreManager::SetTotalCoins(c.before);
        collectedSoFar += c.collected;
        wallet->DisplayCoinScreens = collectedSoFar;
        errors.clear();
        EXPECT_EQ(machine->SaveTableAndPay(), c.after);
        EXPECT_EQ(ScoreManager::TotalCoins(), c.after);
        EXPECT_EQ(errors.size(), static_cast<long long>(c.before) + c.collected == c.after ? 0u : 1u);
        if (!errors.empty()) {
            EXPECT_NE(errors[0].find("cannot take " + std::to_string(c.collected)), std::string::npos) << errors[0];
        }
    }
}

TEST_F(CoinMachineLimitsTest, AfterThePayoutTheCountersShowWhatWasPaid) {
    GameObject* o = scene.CreateObject("Collector");
    o->AddComponent<BoxCollider>()->SetTrigger(true);
    auto* collector = o->AddComponent<CoinCollector>();
    ScoreManager::SetTotalCoins(10);
    Enter(collector, TableCoin(Vec3{0, 0, 0}, 5)->GetComponent<Coinvalue>());
    EXPECT_EQ(wallet->DisplayCoinScreens, 5);
    Ref<GameObject> late = TableCoin(Vec3{1, 0, 0}, 7);
    // The total of 10 plus the collected coin's 5 gives 15; the late coin's 7 is not paid.
    EXPECT_EQ(machine->SaveTableAndPay(), 15);
    EXPECT_EQ(machine->coinPos.size(), 1u); // the late coin is on the saved table
    // A coin entering after the payout must change nothing: the counters stay at 5, not 12, and
    // the total at 15, not 22. Counting it here would pay for a coin that is also on the saved
    // table.
    Enter(collector, late->GetComponent<Coinvalue>());
    EXPECT_EQ(collector->Collectedcoins, 5);
    EXPECT_EQ(wallet->DisplayCoinScreens, 5);
    EXPECT_EQ(ScoreManager::TotalCoins(), 15);
    Frames(1);
    EXPECT_TRUE(late); // it counts when it falls in the next level
}

} // namespace
} // namespace dr::test
