// The collector under the table's front edge and the wallet.
#include "coinmachine/CoinCollector.h"
#include "coinmachine/Coinvalue.h"
#include "support/CourseFixture.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/ScreenText.h"

namespace dr::test {
namespace {

// A collector with the things it reports to: a text template for each coin style, and a counter on
// the screen. The tests either report a contact themselves through Enter or let a coin fall into
// the trigger.
class CoinCollectorTest : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        GameObject* o = scene.CreateObject("Collector");
        auto* box = o->AddComponent<BoxCollider>();
        box->size = Vec3{10, 1, 10};
        // A trigger, so that a coin is reported when it gets in rather than coming to rest on top.
        box->SetTrigger(true);
        box->Refresh();
        collector = o->AddComponent<CoinCollector>();
        fxObject = scene.CreateObject("Effects", nullptr, false);
        fx = fxObject->AddComponent<EffectManager>();
        // Set by hand, so the tests do not depend on the component registering itself.
        EffectManager::Instance = fx;
        const char* styles[] = {"Bronze", "Silver", "Gold", "Plain"};
        // Runs parallel to `styles`: the loop pairs them by position, so both have to keep the
        // same order. Each template carries its style in its name, which is how a test tells which
        // one was spawned.
        Effectclass* records[] = {&fx->TextUpBronzeEffect, &fx->TextUpSilverEffect, &fx->TextUpGoldEffect,
                                  &fx->TextUpEffect};
        for (int i = 0; i < 4; ++i) {
            Template(std::string("Test/Text") + styles[i],
                     {{"name", std::string("Text") + styles[i]}, {"components", {{{"type", "TextLabel"}}}}});
            records[i]->EffectPrefab = TemplateRef(std::string("Test/Text") + styles[i]);
        }
        ui->CoinTxtScreen.emplace_back(scene.CreateObject("Counter")->AddComponent<ScreenText>());
    }
    // `index` picks the style of the text (0 bronze, 1 silver, 2 gold) and `value` is what the
    // coin adds. It has no Rigidbody, so it stays put unless a test adds one.
    GameObject* Coin(int index, int value, const char* tag = "Coin", Vec3 at = Vec3{0, 0, 0}) {
        GameObject* o = scene.CreateObject("Coin");
        o->SetTag(tag);
        o->GetTransform()->SetPosition(at);
        o->AddComponent<SphereCollider>()->radius = 0.3f;
        auto* v = o->AddComponent<Coinvalue>();
        v->index = index;
        v->cValue = value;
        return o;
    }
    GameObject* FindRoot(const std::string& name) const {
        // Looks at root objects only and passes over destroyed ones; null when no live root has
        // the name.
        for (GameObject* r : scene.Roots())
            if (r->GetName() == name && !r->IsDestroyed()) return r;
        return nullptr;
    }

    CoinCollector* collector = nullptr;
    GameObject* fxObject = nullptr;
    EffectManager* fx = nullptr;
};

TEST_F(CoinCollectorTest, CountsACoinWithItsValueAndStyle) {
    EXPECT_EQ(CoinCollector::Instance.Get(), collector);
    GameObject* large = Coin(2, 10, "Coin", Vec3{1, 2, 3});
    Enter(collector, large->GetComponent<Coinvalue>());
    // No frame has run since the contact, so the raw pointer can still be asked.
    EXPECT_TRUE(large->IsDestroyed());
    EXPECT_EQ(collector->Collectedcoins, 10);
    EXPECT_EQ(wallet->DisplayCoinScreens, 10);
    EXPECT_EQ(ui->CoinTxtScreen[0]->GetText(), "10");
    GameObject* text = FindRoot("TextGold");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetComponent<TextLabel>()->GetText(), "+10");
    EXPECT_TRUE(math::Approximately(text->GetTransform()->GetPosition(), Vec3{1, 2, 3}));
    EXPECT_EQ(Haptics::Get().Count(HapticType::Rigid), 1);

    Enter(collector, Coin(0, 1)->GetComponent<Coinvalue>());
    EXPECT_EQ(collector->Collectedcoins, 11);
    ASSERT_NE(FindRoot("TextBronze"), nullptr);
    // The line is logged before the coin is added: 0 for the coin worth 10, then 10 for the coin
    // worth 1, although the count ends at 11.
    const std::vector<std::string> expected = {"Collectedcoins : 0", "Collectedcoins : 10"};
    std::vector<std::string> counted;
    for (auto& l : infos)
        if (l.rfind("Collectedcoins : ", 0) == 0) counted.push_back(l);
    EXPECT_EQ(counted, expected);
}

TEST_F(CoinCollectorTest, LeavesEverythingButCoinsAlone) {
    for (const char* tag : {"Player", "Untagged", "Item"}) {
        // It has a Coinvalue worth 5 like a real coin, so the tag alone can be the reason it is
        // left alone.
        GameObject* other = Coin(0, 5, tag);
        Enter(collector, other->GetComponent<Coinvalue>());
        EXPECT_FALSE(other->IsDestroyed()) << tag;
    }
    EXPECT_EQ(collector->Collectedcoins, 0);
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(Haptics::Get().Count(HapticType::Rigid), 0);
}

TEST_F(CoinCollectorTest, AFallingCoinIsCountedThroughPhysics) {
    // Its lower edge starts at 2.7 (3 less the radius 0.3) and the trigger's top is at 0.5, so it
    // has 2.2 to fall within the time given below.
    GameObject* coin = Coin(1, 2, "Coin", Vec3{0, 3, 0});
    coin->AddComponent<Rigidbody>();
    // Frames run before the check, and the coin may be gone by then. The Ref turns empty in that
    // case, where the raw pointer could not be asked.
    Ref<GameObject> ref = coin;
    Seconds(1.5f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(collector->Collectedcoins, 2);
    EXPECT_NE(FindRoot("TextSilver"), nullptr);
}

TEST_F(CoinCollectorTest, WalletReadsTheStoredTotal) {
    EXPECT_EQ(ScoreManager::TotalCoins(), 0); // first launch
    ScoreManager::SetTotalCoins(42);
    GameObject* o = scene.CreateObject("Wallet");
    // Cleared first, so the check below passes only if the new component registers itself when it
    // is added.
    ScoreManager::Instance = nullptr;
    auto* w = o->AddComponent<ScoreManager>();
    EXPECT_EQ(ScoreManager::Instance.Get(), w);
    EXPECT_FLOAT_EQ(w->CurrentMultiplier, 1);
    // The header is checked only after a frame, while the instance and the multiplier have to be
    // right at once.
    Frames(1);
    EXPECT_EQ(w->DisplayCoinHeader, 42);
    ScoreManager::SetTotalCoins(50);
    w->UpdateCurrentCoins();
    EXPECT_EQ(w->DisplayCoinHeader, 50);
}

} // namespace
} // namespace dr::test
