// The coin machine as it plays: the pusher shoves coins towards the open front
// edge, and a coin that drops over it falls into the collector and is counted.
#include "platform/physics/BoxCollider.h"
#include "coinmachine/CoinCollector.h"
#include "coinmachine/CoinDozerP.h"
#include "course/CourseFixture.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Assets.h"

namespace dr::test {
namespace {

class CoinMachineSceneTest : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        Assets::SetRoot(DR_TEST_ASSETS);
        auto fragment = Assets::LoadScene("Scenes/CoinMachine");
        ASSERT_TRUE(fragment);
        ASSERT_TRUE(fragment->InstantiateScene(scene));
        machine = CoinDozerP::Instance.Get();
        collector = CoinCollector::Instance.Get();
        ASSERT_TRUE(machine && machine->coinParent && collector);
        coin = Assets::LoadTemplate("Prefabs/Coins/Small");
        ASSERT_TRUE(coin);
    }
    /// A table coin as the machine restores one: dynamic, mass 2, tagged "Coin"
    /// (the collector counts only those; a bonus coin is still tagged "Player").
    Transform* Drop(Vec3 world) {
        GameObject* c = Instantiate(coin.get(), world, math::kIdentity, machine->coinParent.Get());
        c->SetTag("Coin");
        c->GetComponent<Rigidbody>()->SetKinematic(false);
        c->GetComponent<Rigidbody>()->SetMass(2);
        return c->GetTransform();
    }
    CoinDozerP* machine = nullptr;
    CoinCollector* collector = nullptr;
    std::shared_ptr<const dr::Template> coin;
};

TEST_F(CoinMachineSceneTest, PusherShovesACoinTowardsTheFrontEdge) {
    Transform* pusher = scene.Find("CoinMachine/Pusher")->GetTransform();
    const Vec3 rest = pusher->GetPosition();
    // Just in front of the pusher's face at rest.
    const float depth = scene.Find("CoinMachine/Pusher")->GetComponent<BoxCollider>()->size.z;
    Transform* c = Drop(rest + Vec3{0, -0.6f, -depth * 0.5f - 0.6f});
    const float z0 = c->GetPosition().z;
    Seconds(3);
    EXPECT_LT(c->GetPosition().z, z0 - 2.0f);
    EXPECT_GT(c->GetPosition().y, -0.2f) << "still on the table";
}

TEST_F(CoinMachineSceneTest, CoinOverTheFrontEdgeFallsIntoTheCollectorAndCounts) {
    Transform* front = scene.Find("CoinMachine/Collector")->GetTransform();
    Drop(front->GetPosition() + Vec3{0, 5, 0});
    Transform* onTable = Drop(machine->coinParent->GetPosition() + Vec3{0, 0.12f, 0});
    Seconds(2);
    EXPECT_EQ(collector->Collectedcoins, 1) << "the small coin's value, once";
    EXPECT_GT(onTable->GetPosition().y, -0.2f);
}

// A coin on its rim fits the narrow slot between the pusher's side and a side
// wall. Behind the table's back edge the slot runs on under the pusher's whole
// travel, over a floor of its own: a coin that slips in stays in the machine.
TEST_F(CoinMachineSceneTest, ACoinOnItsRimInTheSlotBesideThePusherStaysInTheMachine) {
    const Transform* table = scene.Find("CoinMachine/Table")->GetTransform();
    const float pusherHalfX = scene.Find("CoinMachine/Pusher")->GetComponent<BoxCollider>()->size.x * 0.5f;
    const float tableBack =
        table->GetPosition().z + scene.Find("CoinMachine/Table")->GetComponent<BoxCollider>()->size.z * 0.5f;
    struct Case {
        const char* where;
        float side; // -1 left, +1 right
        float z;
    };
    const Case cases[] = {
        {"left, at the table's back edge", -1, tableBack + 0.4f},
        {"right, under the pusher", 1, tableBack + 5},
    };
    std::vector<std::pair<const Case*, Transform*>> coins;
    for (const Case& c : cases) {
        // Faces towards the walls, halfway between the pusher's side and the wall.
        const Vec3 at{c.side * (pusherHalfX + 0.125f), table->GetPosition().y + 0.5f + 0.55f, c.z};
        Transform* t = Drop(at);
        t->SetRotation(math::Euler(Vec3{0, 0, 90}));
        coins.emplace_back(&c, t);
    }
    Seconds(4);
    for (const auto& [c, t] : coins) {
        SCOPED_TRACE(c->where);
        EXPECT_GT(t->GetPosition().y, table->GetPosition().y) << "fell out of the machine";
    }
}

} // namespace
} // namespace dr::test
