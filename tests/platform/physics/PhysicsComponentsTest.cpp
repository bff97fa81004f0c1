// The collider and rigid-body components over the physics world, as game code sees them.
#include "EngineTest.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

using namespace dr;

namespace {

// Logs who entered, in order of delivery. It keeps names and not pointers, so the log can still be
// read when the other object is gone; with destroyOther set, that object is destroyed from inside
// the callback, after its name has been stored.
class TriggerLog : public Component {
  public:
    std::vector<std::string> entered;
    bool destroyOther = false;
    void OnTriggerEnter(Collider* other) override {
        entered.push_back(other->GetGameObject()->GetName());
        if (destroyOther) Destroy(other->GetGameObject());
    }
};

class PhysicsComponentsTest : public dr::test::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        PhysicsSystem::Get().InstallInto(scene);
    }
    void TearDown() override {
        // Tests check absolute body and collider counts on the shared PhysicsSystem, so this
        // scene's objects have to be gone before the next test starts.
        scene.Clear();
        EngineTest::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(1.0f / 60.0f);
    }
    // Makes a static trigger, 4 × 4 across and 0.1 thick along z. The object is already active
    // when the collider is added, so the size, written as a plain field, needs Refresh to reach
    // the body.
    GameObject* Gate(const char* name, Vec3 at) {
        GameObject* g = scene.CreateObject(name);
        g->GetTransform()->SetPosition(at);
        auto* c = g->AddComponent<BoxCollider>();
        c->size = {4, 4, 0.1f};
        c->SetTrigger(true);
        c->Refresh();
        return g;
    }
    // The object is created inactive and activated last, so the radius and the Rigidbody flags,
    // written as plain fields, are in place before the body is made. That is why no Refresh is
    // needed here, unlike in Gate.
    GameObject* Disc(const char* name, Vec3 at) {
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

// The gate spans z 2.45 to 2.55 and the disc has a radius of 0.2, so the disc touches it neither
// at z 0 nor at z 5. An overlap test at the end positions would find nothing; the entry has to
// come from the path between them, and just once although three frames follow.
TEST_F(PhysicsComponentsTest, FastKinematicDiscEntersThinGateOnceOnBothSides) {
    GameObject* gate = Gate("Gate", {0, 0, 2.5f});
    auto* gateLog = gate->AddComponent<TriggerLog>();
    GameObject* disc = Disc("Disc", {0, 0, 0});
    auto* discLog = disc->AddComponent<TriggerLog>();
    Frames(2);
    disc->GetTransform()->SetPosition({0, 0, 5}); // through the 0.1-unit gate in one frame
    Frames(3);
    EXPECT_EQ(gateLog->entered, (std::vector<std::string>{"Disc"}));
    EXPECT_EQ(discLog->entered, (std::vector<std::string>{"Gate"}));
}

TEST_F(PhysicsComponentsTest, InactiveObjectsAndStaticPairsGetNoEntries) {
    GameObject* gate = Gate("Gate", {0, 0, 0});
    auto* log = gate->AddComponent<TriggerLog>();
    GameObject* wall = scene.CreateObject("Wall"); // static collider, no rigid body
    // The wall overlaps the gate from the start, but neither has a rigid body, and such a static
    // pair raises no entry.
    wall->AddComponent<BoxCollider>();
    GameObject* disc = Disc("Disc", {0, 0, -5});
    // The disc is moved into the gate while inactive, and three frames bring nothing. The entry
    // comes with the activation, not with the move.
    disc->SetActive(false);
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
    // Ref turns false once its object is destroyed, where a raw pointer would dangle.
    Ref<GameObject> disc = Disc("Disc", {0, 0, 0});
    Frames(3);
    EXPECT_FALSE(disc);
    // The body left is the gate's, so destroying the disc inside the callback also took its body
    // out of the world.
    EXPECT_EQ(PhysicsSystem::Get().World().BodyCount(), 1u);
}

TEST_F(PhysicsComponentsTest, DynamicBodyFallsAndWritesPoseBackThenRigidbodyRemovalLeavesCollider) {
    GameObject* floor = scene.CreateObject("Floor");
    floor->GetTransform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {20, 1, 20};
    floor->GetComponent<BoxCollider>()->Refresh();
    GameObject* box = scene.CreateObject("Box");
    box->GetTransform()->SetPosition({0, 3, 0});
    box->AddComponent<BoxCollider>();
    auto* rb = box->AddComponent<Rigidbody>();
    Frames(120);
    // The floor is 1 high around y -0.5, so its top is at y 0, and a box one unit high comes to
    // rest with its centre near 0.5.
    EXPECT_NEAR(box->GetTransform()->GetPosition().y, 0.5f, 0.1f);
    // Only the Rigidbody goes. The box must stay in the world as a static collider, which the ray
    // from y 10 shows by meeting it before the floor.
    Destroy(rb);
    Frames(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.transform, box->GetTransform());
    // A layer mask that leaves out the box's layer reaches the floor.
    box->SetLayer(8);
    Frames(1);
    // ~(1u << 8) has every bit set except bit 8, the box's new layer, so the ray passes through
    // the box.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.0f, ~(1u << 8)));
    EXPECT_EQ(hit.transform, floor->GetTransform());
}

namespace {

// Joins both flags in one comparable value, so a single EXPECT_EQ checks them together.
struct BodyKind {
    bool rigid;
    bool kinematic;
    bool operator==(const BodyKind&) const = default;
};

// Asks the physics world and not the components, so a setting that never reached the body is
// noticed. The kinematic flag is read only if there is a rigid body; a static one gives {false,
// false}.
BodyKind KindOf(const Collider* c) {
    const PhysicsWorld& w = PhysicsSystem::Get().World();
    const bool rigid = w.HasRigidbody(c->GetBody());
    return {rigid, rigid && w.IsKinematic(c->GetBody())};
}

} // namespace

// However many colliders an object has, its Rigidbody drives one body: that of the first enabled
// collider in the order they were added. The second keeps a static body of its own. All four
// combinations run because the bodies come into being at a different moment in each.
TEST_F(PhysicsComponentsTest, RigidbodyGoesToTheFirstColliderWithABodyWhateverTheOrder) {
    // Rigidbody before or after the colliders, object active or activated later.
    for (bool rigidbodyFirst : {false, true}) {
        for (bool activateLater : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "rigidbodyFirst " << rigidbodyFirst << " activateLater " << activateLater);
            GameObject* o = scene.CreateObject("Body", nullptr, !activateLater);
            Rigidbody* rb = nullptr;
            if (rigidbodyFirst) rb = o->AddComponent<Rigidbody>();
            auto* first = o->AddComponent<BoxCollider>();
            auto* second = o->AddComponent<SphereCollider>();
            if (!rigidbodyFirst) rb = o->AddComponent<Rigidbody>();
            // With activateLater the object has no bodies yet at this point, so the flag has to be
            // kept by the component and applied when they are made.
            rb->SetKinematic(true);
            if (activateLater) o->SetActive(true);
            // KindOf needs valid body ids, so the test stops here if one is missing.
            ASSERT_TRUE(first->GetBody());
            ASSERT_TRUE(second->GetBody());
            EXPECT_EQ(KindOf(first), (BodyKind{true, true}));
            EXPECT_EQ(KindOf(second), (BodyKind{false, false}));
            EXPECT_EQ(rb->BodyCollider(), first);

            // Disabling the first collider hands the rigid body on; enabling it takes it back.
            first->SetEnabled(false);
            EXPECT_FALSE(first->GetBody());
            EXPECT_EQ(KindOf(second), (BodyKind{true, true}));
            first->SetEnabled(true);
            EXPECT_EQ(KindOf(first), (BodyKind{true, true}));
            EXPECT_EQ(KindOf(second), (BodyKind{false, false}));

            // Disabling and destroying the Rigidbody keep the same body, now static.
            const BodyId body = first->GetBody();
            rb->SetEnabled(false);
            EXPECT_EQ(first->GetBody(), body);
            EXPECT_EQ(KindOf(first), (BodyKind{false, false}));
            rb->SetEnabled(true);
            EXPECT_EQ(KindOf(first), (BodyKind{true, true}));
            Destroy(rb);
            // No frame runs after the Destroy, so the body has to turn static at once.
            EXPECT_EQ(first->GetBody(), body);
            EXPECT_EQ(KindOf(first), (BodyKind{false, false}));
            EXPECT_EQ(first->GetAttachedRigidbody(), nullptr);
            Destroy(o);
            Frames(1);
        }
    }
    // Each pass destroyed its object, so a body or collider left behind by any of the four would
    // show here.
    EXPECT_EQ(PhysicsSystem::Get().World().BodyCount(), 0u);
    EXPECT_EQ(PhysicsSystem::Get().ColliderCount(), 0u);
}

TEST_F(PhysicsComponentsTest, RigidbodyAddedAtRunTimeKeepsTheBodyAndItsSettingsReachTheWorld) {
    GameObject* o = scene.CreateObject("Crate");
    o->GetTransform()->SetPosition({0, 5, 0});
    auto* col = o->AddComponent<BoxCollider>();
    const BodyId body = col->GetBody();
    auto* rb = o->AddComponent<Rigidbody>();
    EXPECT_EQ(col->GetBody(), body);
    // A new Rigidbody is dynamic unless told otherwise, hence {true, false}.
    EXPECT_EQ(KindOf(col), (BodyKind{true, false}));
    // The world is asked right after these two setters with no frame in between, so they must pass
    // their values on immediately.
    rb->SetMass(3);
    rb->SetUseGravity(false);
    const PhysicsWorld& w = PhysicsSystem::Get().World();
    EXPECT_FLOAT_EQ(w.GetMass(body), 3.0f);
    EXPECT_FALSE(w.UsesGravity(body));
    Frames(30);
    EXPECT_NEAR(o->GetTransform()->GetPosition().y, 5.0f, 1e-4f); // no gravity: it floats
    rb->SetUseGravity(true);
    Frames(30);
    EXPECT_LT(o->GetTransform()->GetPosition().y, 4.0f);
    // A child's collider finds the parent's Rigidbody.
    GameObject* child = scene.CreateObject("Handle", o->GetTransform());
    auto* childCol = child->AddComponent<SphereCollider>();
    EXPECT_EQ(childCol->GetAttachedRigidbody(), rb);
}

TEST_F(PhysicsComponentsTest, StaticAndKinematicBodiesFollowTheirTransformAndParents) {
    GameObject* base = scene.CreateObject("Base");
    GameObject* wall = scene.CreateObject("Wall", base->GetTransform());
    wall->GetTransform()->SetLocalPosition({0, 0, 3});
    auto* wallCol = wall->AddComponent<BoxCollider>();
    GameObject* mover = Disc("Mover", {5, 0, 0});
    Frames(1);
    const PhysicsWorld& w = PhysicsSystem::Get().World();
    // Reads the position from the body and not from the Transform, so the checks cover the step
    // that carries one over to the other.
    auto pose = [&](const Collider* c) {
        Vec3 p;
        Quat q;
        EXPECT_TRUE(w.GetPose(c->GetBody(), p, q));
        return p;
    };
    base->GetTransform()->SetPosition({-4, 0, 0}); // moves the child with it
    mover->GetTransform()->SetPosition({5, 0, 7});
    Frames(1);
    // The base's new position (-4, 0, 0) plus the wall's local offset (0, 0, 3) gives (-4, 0, 3),
    // although the wall's own local position was not changed.
    EXPECT_NEAR(math::Distance(pose(wallCol), Vec3{-4, 0, 3}), 0.0f, 1e-4f);
    EXPECT_NEAR(math::Distance(pose(mover->GetComponent<Collider>()), Vec3{5, 0, 7}), 0.0f, 1e-4f);
    RaycastHit hit;
    // The ray goes straight down at x -4, z 3, so it hits only if queries use the moved body as
    // well.
    ASSERT_TRUE(Physics::Raycast({-4, 10, 3}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, wallCol);
    // Re-parenting with world position kept leaves it where it is; without, it moves.
    GameObject* other = scene.CreateObject("Other");
    other->GetTransform()->SetPosition({10, 0, 0});
    // Passing false keeps the local offset and not the world position: (10, 0, 0) + (0, 0, 3) =
    // (10, 0, 3).
    wall->GetTransform()->SetParent(other->GetTransform(), false);
    Frames(1);
    EXPECT_NEAR(math::Distance(pose(wallCol), Vec3{10, 0, 3}), 0.0f, 1e-4f);
}

TEST_F(PhysicsComponentsTest, DeactivatedObjectLeavesTheWorldAndEntersAgainOnActivation) {
    GameObject* gate = Gate("Gate", {0, 0, 0});
    auto* log = gate->AddComponent<TriggerLog>();
    GameObject* disc = Disc("Disc", {0, 0, 0});
    Frames(2);
    EXPECT_EQ(log->entered.size(), 1u);
    disc->SetActive(false);
    // The body is gone as soon as the object is deactivated, before any frame runs.
    EXPECT_FALSE(disc->GetComponent<Collider>()->GetBody());
    Frames(2);
    EXPECT_EQ(PhysicsSystem::Get().World().BodyCount(), 1u);
    disc->SetActive(true);
    Frames(2);
    // The disc never moved, yet it counts as a new arrival: the earlier overlap is forgotten once
    // its body has left the world.
    EXPECT_EQ(log->entered.size(), 2u);
}

TEST_F(PhysicsComponentsTest, EntriesReachOnlyEnabledComponentsAndSkipCollidersDisabledMeanwhile) {
    GameObject* gate = Gate("Gate", {0, 0, 0});
    auto* on = gate->AddComponent<TriggerLog>();
    auto* off = gate->AddComponent<TriggerLog>();
    off->SetEnabled(false);
    // Each disc's handler disables the other disc's collider: whichever entry
    // is delivered first, the other one of the same step is dropped.
    class Disabler : public Component {
      public:
        Collider* victim = nullptr;
        void OnTriggerEnter(Collider*) override {
            if (victim) victim->SetEnabled(false);
        }
    };
    GameObject* a = Disc("A", {0, 0, 0});
    // At x 1 this disc is still inside the gate, which reaches to x 2, but clear of disc A, as
    // their radii add up to only 0.4.
    GameObject* b = Disc("B", {1, 0, 0});
    a->AddComponent<Disabler>()->victim = b->GetComponent<Collider>();
    b->AddComponent<Disabler>()->victim = a->GetComponent<Collider>();
    Frames(2);
    ASSERT_EQ(on->entered.size(), 1u);
    EXPECT_TRUE(off->entered.empty());
    // Either disc may be served first, so the test takes the logged name and requires that this
    // disc kept its body and the other lost it.
    const bool aWent = on->entered[0] == "A";
    // A generation of 0 marks an id that refers to no body.
    EXPECT_EQ(a->GetComponent<Collider>()->GetBody().generation != 0, aWent);
    EXPECT_EQ(b->GetComponent<Collider>()->GetBody().generation != 0, !aWent);
}

TEST_F(PhysicsComponentsTest, SleepingBodiesLeaveTheirTransformAloneAndTeleportsWakeThem) {
    GameObject* floor = scene.CreateObject("Floor");
    floor->GetTransform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {20, 1, 20};
    floor->GetComponent<BoxCollider>()->Refresh();
    GameObject* coin = scene.CreateObject("Coin");
    coin->GetTransform()->SetPosition({0, 0.5f, 0});
    auto* cyl = coin->AddComponent<CylinderCollider>();
    cyl->height = 0.16f;
    cyl->Refresh();
    auto* rb = coin->AddComponent<Rigidbody>();
    Frames(120);
    ASSERT_TRUE(rb->IsSleeping());
    // The version is compared and not the position, since a position would look the same even if
    // it were written back every frame.
    const uint64_t version = coin->GetTransform()->Version();
    Frames(30);
    EXPECT_EQ(coin->GetTransform()->Version(), version);
    // Moving the transform of a dynamic body teleports it; it falls from there.
    coin->GetTransform()->SetPosition({3, 2, 0});
    Frames(2);
    EXPECT_FALSE(rb->IsSleeping());
    // An x of 3 shows that the body's old pose did not overwrite the new one, and a y below 2 that
    // the coin is falling again.
    EXPECT_NEAR(coin->GetTransform()->GetPosition().x, 3.0f, 1e-3f);
    EXPECT_LT(coin->GetTransform()->GetPosition().y, 2.0f);
}
