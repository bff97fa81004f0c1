// The collider and rigid-body components over the physics world, as game code sees them.
#include "platform/BoxCollider.h"
#include "platform/Physics.h"
#include "platform/PhysicsSystem.h"
#include "platform/Rigidbody.h"
#include "platform/Scene.h"
#include "platform/SequenceScheduler.h"
#include "platform/SphereCollider.h"
#include "platform/Time.h"
#include "platform/Transform.h"

#include <gtest/gtest.h>

using namespace dr;

namespace {

class TriggerLog : public Component {
public:
    std::vector<std::string> entered;
    bool destroyOther = false;
    void OnTriggerEnter(Collider* other) override {
        entered.push_back(other->GetGameObject()->GetName());
        // The name is stored before the object is destroyed, and the destruction happens while the
        // entry is still being delivered.
        if (destroyOther) Destroy(other->GetGameObject());
    }
};

// Time and the physics world are process-wide, so both are reset before each test and the world
// again after it. The scene belongs to the fixture and has physics hooked into its frames.
class PhysicsComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        PhysicsSystem::Get().ResetWorld();
        PhysicsSystem::Get().InstallInto(scene);
    }
    void TearDown() override {
        // The scene is cleared first, so its colliders and bodies are gone from it by the time the
        // world they lived in is reset.
        scene.Clear();
        SequenceScheduler::Get().Clear();
        PhysicsSystem::Get().ResetWorld();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(1.0f / 60.0f);
    }
    GameObject* Gate(const char* name, Vec3 at) {
        GameObject* g = scene.CreateObject(name);
        g->GetTransform()->SetPosition(at);
        auto* c = g->AddComponent<BoxCollider>();
        c->size = {4, 4, 0.1f};
        c->SetTrigger(true);
        // The size is a plain field written after the component was added to an active object, so
        // the collider is told to take up the new shape.
        c->Refresh();
        return g;
    }
    GameObject* Disc(const char* name, Vec3 at) {
        // Created inactive and switched on last, so the radius and the body settings are in place
        // before the components become active. That is why no Refresh is needed here.
        GameObject* d = scene.CreateObject(name, nullptr, false);
        d->GetTransform()->SetPosition(at);
        d->AddComponent<SphereCollider>()->radius = 0.2f;
        auto* rb = d->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        rb->useGravity = false;
        d->SetActive(true);
        return d;
    }
    Scene scene;
};

} // namespace

TEST_F(PhysicsComponentsTest, FastKinematicDiscEntersThinGateOnceOnBothSides) {
    GameObject* gate = Gate("Gate", {0, 0, 2.5f});
    auto* gateLog = gate->AddComponent<TriggerLog>();
    GameObject* disc = Disc("Disc", {0, 0, 0});
    auto* discLog = disc->AddComponent<TriggerLog>();
    Frames(2);
    // The gate fills z from 2.45 to 2.55 and the disc has radius 0.2, so neither its start at 0
    // nor its end at 5 touches the gate. Only a test of the path between the two poses can find
    // the entry.
    disc->GetTransform()->SetPosition({0, 0, 5}); // through the 0.1-unit gate in one frame
    Frames(3);
    EXPECT_EQ(gateLog->entered, (std::vector<std::string>{"Disc"}));
    EXPECT_EQ(discLog->entered, (std::vector<std::string>{"Gate"}));
}

TEST_F(PhysicsComponentsTest, InactiveObjectsAndStaticPairsGetNoEntries) {
    GameObject* gate = Gate("Gate", {0, 0, 0});
    auto* log = gate->AddComponent<TriggerLog>();
    GameObject* wall = scene.CreateObject("Wall"); // static collider, no rigid body
    wall->AddComponent<BoxCollider>();
    GameObject* disc = Disc("Disc", {0, 0, -5});
    disc->SetActive(false);
    // The disc is moved into the gate while inactive. No entry may come from that, and exactly one
    // must come once it is switched on where it stands. The wall has no rigid body and neither has
    // the gate, so that pair stays silent throughout.
    disc->GetTransform()->SetPosition({0, 0, 0});
    Frames(3);
    EXPECT_TRUE(log->entered.empty());
    disc->SetActive(true);
    Frames(2);
    EXPECT_EQ(log->entered, (std::vector<std::string>{"Disc"}));
}

TEST_F(PhysicsComponentsTest, DestroyInsideTriggerEntryIsSafe) {
    GameObject* gate = Gate("Gate", {0, 0, 0});
    gate->AddComponent<TriggerLog>()->destroyOther = true;
    // A Ref reads as null once its object is destroyed, so the check below needs no access to the
    // dead object. The one body left in the world is the gate's.
    Ref<GameObject> disc = Disc("Disc", {0, 0, 0});
    Frames(3);
    EXPECT_FALSE(disc);
    EXPECT_EQ(PhysicsSystem::Get().World().BodyCount(), 1u);
}

TEST_F(PhysicsComponentsTest, DynamicBodyFallsAndWritesPoseBackThenRigidbodyRemovalLeavesCollider) {
    GameObject* floor = scene.CreateObject("Floor");
    // The floor is 1 high and centred at -0.5, so its top lies at 0 and a unit box comes to rest
    // with its centre at 0.5.
    floor->GetTransform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {20, 1, 20};
    floor->GetComponent<BoxCollider>()->Refresh();
    GameObject* box = scene.CreateObject("Box");
    box->GetTransform()->SetPosition({0, 3, 0});
    box->AddComponent<BoxCollider>();
    auto* rb = box->AddComponent<Rigidbody>();
    Frames(120);
    EXPECT_NEAR(box->GetTransform()->GetPosition().y, 0.5f, 0.1f);
    // Only the rigid body goes. The ray from above must still meet the box before the floor, which
    // shows that the collider lives on without it.
    Destroy(rb);
    Frames(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.transform, box->GetTransform());
    // A layer mask that leaves out the box's layer reaches the floor.
    box->SetLayer(8);
    Frames(1);
    // The mask has every bit set but bit 8, so the ray passes through the box and hits the floor
    // beneath.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.0f, ~(1u << 8)));
    EXPECT_EQ(hit.transform, floor->GetTransform());
}
