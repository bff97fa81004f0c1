// The coin machine as it plays: the pusher shoves coins towards the open front
// edge, a coin that drops over it falls into the collector and is counted, and
// there is no other way out beside or behind the pusher.
#include "coinmachine/CoinCollector.h"
#include "coinmachine/CoinDozerP.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Assets.h"
#include "support/CourseFixture.h"

#include <algorithm>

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
    // One forward stroke (a lone coin on a bare table slides on and over the
    // edge a little later; on a heap it only moves the coins in front of it).
    const TweenAnimation* motion = scene.Find("CoinMachine/Pusher")->GetComponent<TweenAnimation>();
    ASSERT_TRUE(motion);
    Seconds(motion->duration);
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

// No coin leaves the machine beside or behind the pusher: the room between
// the pusher's sides and the side walls is narrower than a coin is thick
// (a coin on its rim fitted the wider slot there and, behind the table's
// back edge, fell out of the machine), and the table runs on under the
// pusher's whole travel, so whatever gets under or behind it lands on it.
TEST_F(CoinMachineSceneTest, NoRoomForACoinBesideThePusherAndATableUnderItsWholeTravel) {
    const auto box = [&](const char* path) {
        GameObject* o = scene.Find(path);
        EXPECT_TRUE(o) << path;
        const BoxCollider* b = o ? o->GetComponent<BoxCollider>() : nullptr;
        EXPECT_TRUE(b) << path;
        struct Span {
            Vec3 lo, hi;
        };
        if (!b) return Span{};
        const Vec3 c = o->GetTransform()->TransformPoint(b->center);
        return Span{c - b->size * 0.5f, c + b->size * 0.5f};
    };
    const auto pusher = box("CoinMachine/Pusher");
    const auto table = box("CoinMachine/Table");
    const auto left = box("CoinMachine/SideWallLeft");
    const auto right = box("CoinMachine/SideWallRight");
    // The small coin, the thinnest kind.
    const float thinnest = Drop(Vec3{0, 50, 0})->GetGameObject()->GetComponent<CylinderCollider>()->height;
    EXPECT_LT(pusher.lo.x - left.hi.x, thinnest);
    EXPECT_LT(right.lo.x - pusher.hi.x, thinnest);
    // The pusher's stroke, from its rest pose forward.
    const TweenAnimation* motion = scene.Find("CoinMachine/Pusher")->GetComponent<TweenAnimation>();
    ASSERT_TRUE(motion && motion->isRelative);
    EXPECT_LE(table.lo.z, pusher.lo.z + std::min(0.0f, motion->endValueV3.z));
    EXPECT_GE(table.hi.z, pusher.hi.z) << "the table ends under the pusher";
}

} // namespace
} // namespace dr::test
