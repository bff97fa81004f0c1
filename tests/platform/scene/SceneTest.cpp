/*
 * Drives a Scene one fixed frame at a time and checks when component steps run, when destroyed
 * objects disappear, how placement survives reparenting, and which ancestors notice a change.
 * Recorder components append lines such as "r:Awake" to the Journal, which the fixture empties
 * before each test so that tests can compare it whole. The small components further down count
 * their calls in fields of their own instead. Most timing checks follow one pattern: act, run a
 * known number of frames, then compare.
 */
#include "EngineTest.h"
#include "platform/scene/Scene.h"
#include "platform/CoreTestComponents.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

using namespace dr;
using dr::test::Journal;
using dr::test::Recorder;

namespace {
class SceneTest : public dr::test::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Journal().clear();
    }
    // Delays in the tests are worked out from this step: 0.1 s of unscaled time is 6 frames.
    void Frame() { scene.RunFrame(1.0f / 60.0f); }
    Scene scene;
};
} // namespace

// Awake and OnEnable run inside AddComponent when the object is active, before any frame. Start
// waits for the next frame and comes just ahead of the first Update.
TEST_F(SceneTest, LifecycleOrderAndNoStepsWhileInactive) {
    GameObject* o = scene.CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    Frame();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update"}));
    Frame();
    EXPECT_EQ(r->updates, 2);
    o->SetActive(false);
    Frame();
    EXPECT_EQ(r->updates, 2);
    // OnDisable is still the last entry after a whole frame, so nothing was recorded while the
    // object was inactive.
    EXPECT_EQ(Journal().back(), "r:OnDisable");
    o->SetActive(true);
    Frame();
    EXPECT_EQ(r->updates, 3);
    // Start only once; Awake only once.
    int starts = 0, awakes = 0;
    // The journal now covers a switch off and on again, which may repeat OnEnable but neither of
    // these two. Each comparison adds 0 or 1.
    for (auto& s : Journal()) {
        starts += s == "r:Start";
        awakes += s == "r:Awake";
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(awakes, 1);
}

namespace {
// Components with some of the steps: only those with an Update or LateUpdate
// of their own (or from a base) are called each frame, and Start reaches all.
struct StartsOnly : Component {
    int starts = 0;
    void Start() override { ++starts; }
};
struct LateOnly : Component {
    int lates = 0;
    void LateUpdate() override { ++lates; }
};
struct UpdatesBase : Component {
    int updates = 0;
    void Update() override { ++updates; }
};
// Declares no Update itself, so it is called only if the step is recognised through the base
// class.
struct InheritsUpdate : UpdatesBase {};
DR_COMPONENT(StartsOnly) {}
DR_COMPONENT(LateOnly) {}
DR_COMPONENT(InheritsUpdate) {}
} // namespace

TEST_F(SceneTest, EachStepReachesTheComponentsThatHaveIt) {
    GameObject* o = scene.CreateObject("A");
    // Added through its registered type instead of the template, so this path is covered too. The
    // result has to be cast back, which is valid because the type looked up is StartsOnly.
    auto* starts = static_cast<StartsOnly*>(o->AddComponent(*ComponentRegistry::FindType<StartsOnly>()));
    auto* late = o->AddComponent<LateOnly>();
    auto* inherits = o->AddComponent<InheritsUpdate>();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(starts->starts, 1);
    EXPECT_EQ(late->lates, 3);
    EXPECT_EQ(inherits->updates, 3);
    // A fourth frame with the object inactive must leave both counts at 3.
    o->SetActive(false);
    Frame();
    EXPECT_EQ(late->lates, 3);
    EXPECT_EQ(inherits->updates, 3);
}

TEST_F(SceneTest, AwakeWaitsForFirstActivationThroughParent) {
    // The parent starts inactive, so the child is inactive in the hierarchy without having been
    // switched off itself. Its Awake is held back until the parent's SetActive, which then runs
    // both steps at once with no frame needed.
    GameObject* parent = scene.CreateObject("P", nullptr, false);
    GameObject* child = scene.CreateObject("C", parent->GetTransform());
    child->AddComponent<Recorder>();
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(child->IsActiveInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
}

TEST_F(SceneTest, DestroyIsDeferredAndReferencesReadEmptyAtOnce) {
    GameObject* o = scene.CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    Ref<GameObject> ro = o;
    Ref<Recorder> rr = r;
    Handle old = o->GetHandle();
    Destroy(o);
    // Destroy empties the references immediately, but the object stays in the scene until the next
    // frame runs. The plain pointer r may therefore be read here and not after Frame().
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rr);
    EXPECT_EQ(r->label, "r"); // still readable this frame
    EXPECT_EQ(scene.ObjectCount(), 1u);
    Frame();
    EXPECT_EQ(scene.ObjectCount(), 0u);
    // The slot is reused by a new object; the old handle stays empty forever.
    GameObject* n = scene.CreateObject("B");
    // Asserted, because comparing generations says something only when both handles name the same
    // slot. The generation is what keeps the old handle from resolving to the new object.
    ASSERT_EQ(n->GetHandle().index, old.index) << "the freed slot is reused";
    EXPECT_NE(n->GetHandle().generation, old.generation);
    EXPECT_EQ(SlotTable::Resolve(old), nullptr);
    EXPECT_FALSE(ro);
}

TEST_F(SceneTest, DestroyWithDelayAndChildrenGoToo) {
    GameObject* o = scene.CreateObject("A");
    GameObject* c = scene.CreateObject("C", o->GetTransform());
    Ref<GameObject> rc = c;
    // Five frames make 0.083 s, short of the delay; seven make 0.117 s, past it. The sixth falls
    // on 0.1 s itself, where float rounding could decide, so it is not checked.
    Destroy(o, 0.1f);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(rc);
    for (int i = 0; i < 2; ++i) Frame();
    EXPECT_FALSE(rc);
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

TEST_F(SceneTest, ReparentKeepsWorldPlacement) {
    GameObject* p = scene.CreateObject("P");
    p->GetTransform()->SetPosition({10, 0, 0});
    p->GetTransform()->SetRotation(math::Euler(0, 90, 0));
    p->GetTransform()->SetLocalScale({2, 2, 2});
    GameObject* c = scene.CreateObject("C");
    c->GetTransform()->SetPosition({1, 2, 3});
    c->GetTransform()->SetRotation(math::Euler(0, 45, 0));
    // Without a second argument the world placement is kept, so the local values must absorb the
    // parent's offset, turn and scale.
    c->GetTransform()->SetParent(p->GetTransform());
    EXPECT_TRUE(math::Approximately(c->GetTransform()->GetPosition(), Vec3{1, 2, 3}) ||
                math::Distance(c->GetTransform()->GetPosition(), Vec3{1, 2, 3}) < 1e-4f);
    EXPECT_NEAR(math::Angle(c->GetTransform()->GetRotation(), math::Euler(0, 45, 0)), 0.0f, 0.05f);
    // Keeping local placement instead moves it with the parent.
    GameObject* d = scene.CreateObject("D");
    d->GetTransform()->SetLocalPosition({1, 0, 0});
    // Worked through: (1, 0, 0) scaled is (2, 0, 0), turned is (0, 0, -2), and the parent's
    // position makes it (10, 0, -2).
    d->GetTransform()->SetParent(p->GetTransform(), false);
    // Parent turned 90 degrees about y: local +x goes to world -z, scaled by 2.
    EXPECT_LT(math::Distance(d->GetTransform()->GetPosition(), Vec3{10, 0, -2}), 1e-4f);
    EXPECT_EQ(p->GetTransform()->Find("C"), c->GetTransform());
}

TEST_F(SceneTest, LookAtTurnsForwardAndIgnoresOwnPosition) {
    Transform* t = scene.CreateObject("A")->GetTransform();
    t->SetPosition({1, 0, 1});
    t->LookAt(Vec3{1, 0, 6});
    EXPECT_LT(math::Distance(t->Forward(), Vec3{0, 0, 1}), 1e-5f);
    // The target lies at (-5, 0, 0) from the object, which gives a forward of (-1, 0, 0).
    t->LookAt(Vec3{-4, 0, 1});
    EXPECT_LT(math::Distance(t->Forward(), Vec3{-1, 0, 0}), 1e-5f);
    Quat before = t->GetRotation();
    // Looking at its own position leaves no direction to turn to, so the rotation must stay as it
    // was.
    t->LookAt(t->GetPosition());
    EXPECT_TRUE(math::Approximately(before, t->GetRotation()));
}

TEST_F(SceneTest, InvokeCallsRegisteredMethodAfterScaledDelay) {
    auto* r = scene.CreateObject("A")->AddComponent<Recorder>();
    Time::timeScale = 0.5f;
    r->Invoke("Ping", 0.1f); // 0.2 s of unscaled time = 12 frames
    // At half speed a frame adds 1/120 s of scaled time: 11 frames give 0.092 s, and the twelfth
    // reaches 0.1 s.
    for (int i = 0; i < 11; ++i) Frame();
    EXPECT_NE(Journal().back(), "r:Ping");
    Frame();
    EXPECT_EQ(Journal().back(), "r:Ping");
}

TEST_F(SceneTest, HierarchyRevisionGrowsUpTheChainOnlyForWhatAChangeTouches) {
    // Root ── A ── A1, and B beside A; Other and Loose are roots of their own.
    struct Tree {
        GameObject *root, *a, *a1, *b, *other, *loose;
    };
    auto build = [&] {
        Tree t;
        t.root = scene.CreateObject("Root");
        t.a = scene.CreateObject("A", t.root->GetTransform());
        t.a1 = scene.CreateObject("A1", t.a->GetTransform());
        t.b = scene.CreateObject("B", t.root->GetTransform());
        t.other = scene.CreateObject("Other");
        t.loose = scene.CreateObject("Loose");
        return t;
    };
    // The expected flags tell whether each node's revision differs after the change. Changes are
    // plain function pointers, so they capture nothing and reach objects only through the tree
    // passed in.
    struct Case {
        const char* what;
        void (*change)(Tree&);
        bool rootGrows, aGrows, bGrows;
        void (*prepare)(Tree&) = nullptr;
    };
    const Case cases[] = {
        {"an object parented in under a1", [](Tree& t) { t.loose->GetTransform()->SetParent(t.a1->GetTransform()); },
         true, true, false},
        {"a1 parented out to another root", [](Tree& t) { t.a1->GetTransform()->SetParent(t.other->GetTransform()); },
         true, true, false},
        {"a1 deactivated", [](Tree& t) { t.a1->SetActive(false); }, true, true, false},
        {"a1 destroyed", [](Tree& t) { Destroy(t.a1); }, true, true, false},
        {"a component added to a1", [](Tree& t) { t.a1->AddComponent<Recorder>(); }, true, true, false},
        {"b's component destroyed", [](Tree& t) { Destroy(t.b->GetComponent<Recorder>()); }, true, false, true,
         [](Tree& t) { t.b->AddComponent<Recorder>(); }},
        {"a1 moved",
         [](Tree& t) {
             t.a1->GetTransform()->SetPosition({1, 2, 3});
         },
         false, false, false},
        {"an unrelated object parented elsewhere",
         [](Tree& t) { t.loose->GetTransform()->SetParent(t.other->GetTransform()); }, false, false, false},
    };
    for (const Case& c : cases) {
        Tree t = build();
        // Runs before the revisions are read, so that the setup is not counted as part of the
        // change.
        if (c.prepare) c.prepare(t);
        const uint64_t root = t.root->GetTransform()->HierarchyRevision();
        const uint64_t a = t.a->GetTransform()->HierarchyRevision();
        const uint64_t b = t.b->GetTransform()->HierarchyRevision();
        // No frame runs between the change and the checks, so even a deferred Destroy must show in
        // the revisions at the call.
        c.change(t);
        EXPECT_EQ(t.root->GetTransform()->HierarchyRevision() != root, c.rootGrows) << c.what;
        EXPECT_EQ(t.a->GetTransform()->HierarchyRevision() != a, c.aGrows) << c.what;
        EXPECT_EQ(t.b->GetTransform()->HierarchyRevision() != b, c.bGrows) << c.what;
        // Each case builds its own tree, so the previous one is removed first.
        scene.Clear();
    }
}
