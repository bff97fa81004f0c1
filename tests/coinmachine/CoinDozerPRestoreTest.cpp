// A stored table restored onto the machine: coins lying on the table or on
// other coins go back asleep where they were; a coin stored in the air falls.
#include "coinmachine/CoinDozerP.h"
#include "course/CourseFixture.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace dr::test {
namespace {

class CoinDozerPRestoreTest : public CourseFixture {};

TEST_F(CoinDozerPRestoreTest, CoinsOnTheTableRestAsleepAndACoinInTheAirFalls) {
    Template("Test/Coin", {{"name", "Coin"},
                           {"scale", {1.5, 0.2, 1.5}},
                           {"components",
                            {{{"type", "CylinderCollider"}, {"radius", 0.5}, {"height", 0.2}},
                             {{"type", "Rigidbody"}, {"isKinematic", true}}}}});
    launcher->FireCoinPrefab = TemplateRef("Test/Coin");
    GameObject* machineObject = scene.CreateObject("Machine");
    auto* machine = machineObject->AddComponent<CoinDozerP>();
    Transform* coins = scene.CreateObject("Coins", machineObject->GetTransform())->GetTransform();
    coins->SetPosition(Vec3{0, 0, 50});
    machine->coinParent = coins;
    GameObject* top = scene.CreateObject("Table");
    top->GetTransform()->SetPosition(Vec3{0, -0.5f, 50});
    top->AddComponent<BoxCollider>()->size = Vec3{20, 1, 20};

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

} // namespace
} // namespace dr::test
