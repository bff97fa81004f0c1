/*
 * Parses JSON templates and checks the object trees cloned from them. Parse turns JSON into a
 * template or returns null with an error text, and Instantiate then builds a separate tree in a
 * scene for each call. The tests follow references inside a clone, the order in which load steps
 * reach the journal, and the optional prepare step that runs between building and loading. Error
 * texts are compared by fragment, because they must lead a template's writer to the faulty field.
 */
#include "EngineTest.h"
#include "platform/scene/Template.h"
#include "platform/CoreTestComponents.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

using namespace dr;
using dr::test::Journal;
using dr::test::Recorder;

namespace {
// Reference paths start at the template's root, so "Arm/Hand" names a grandchild. Here other
// refers to an object and buddy to the Recorder on the object at the path. Hand is inactive and
// has no component, so it adds nothing to the journal.
const char* kTemplate = R"({
  "name": "Root", "tag": "Player", "layer": 2,
  "components": [{"type": "Recorder", "label": "root", "other": {"ref": "Arm/Hand"}, "buddy": {"ref": "Arm"}}],
  "children": [
    {"name": "Arm", "position": [1, 0, 0],
     "components": [{"type": "Recorder", "label": "arm", "other": {"ref": ""}}],
     "children": [{"name": "Hand", "active": false, "position": [0, 1, 0]}]}
  ]})";

// The text must be valid JSON, since nlohmann's parse throws on bad syntax before the template
// code is reached.
std::string CaptureError(const char* json) {
    std::string error;
    auto t = Template::Parse(nlohmann::json::parse(json), "test.json", error);
    EXPECT_EQ(t, nullptr);
    return error;
}

class TemplateTest : public dr::test::EngineTest {};

} // namespace

TEST_F(TemplateTest, CloneRemapsInternalReferencesToItsOwnObjects) {
    Journal().clear();
    Scene scene;
    std::string error;
    auto t = Template::Parse(nlohmann::json::parse(kTemplate), "test.json", error);
    ASSERT_TRUE(t) << error;
    GameObject* a = t->Instantiate(scene, nullptr, Vec3{0, 0, 5}, math::kIdentity);
    GameObject* b = t->Instantiate(scene);
    ASSERT_TRUE(a && b);
    auto* ra = a->GetComponent<Recorder>();
    auto* rb = b->GetComponent<Recorder>();
    ASSERT_TRUE(ra->other && rb->other);
    // Two clones of one template must not share targets: each reference leads to an object below
    // its own root.
    EXPECT_NE(ra->other.Get(), rb->other.Get());
    EXPECT_TRUE(ra->other->GetTransform()->IsChildOf(a->GetTransform()));
    EXPECT_TRUE(rb->other->GetTransform()->IsChildOf(b->GetTransform()));
    EXPECT_EQ(ra->buddy->label, "arm");
    EXPECT_EQ(ra->buddy->GetGameObject()->GetTransform()->GetParent(), a->GetTransform());
    // A reference from a child up to the root is remapped to the clone as well.
    EXPECT_EQ(ra->buddy->other.Get(), a);
    EXPECT_EQ(a->GetTag(), "Player");
    EXPECT_EQ(a->GetLayer(), 2);
    EXPECT_FALSE(ra->other->IsActiveSelf());
    // The offsets add up from the placed root: (0,0,5) + (1,0,0) + (0,1,0) = (1,1,5). The inactive
    // Hand still has a valid world position.
    EXPECT_LT(math::Distance(ra->other->GetTransform()->GetPosition(), Vec3{1, 1, 5}), 1e-5f);
    // Load steps of active components ran before Instantiate returned, parent first.
    ASSERT_GE(Journal().size(), 4u);
    // Entry 1 is skipped here; it belongs to the root, whose Awake and OnEnable both come before
    // the arm's Awake.
    EXPECT_EQ(Journal()[0], "root:Awake");
    EXPECT_EQ(Journal()[2], "arm:Awake");
}

// Tag names are case-sensitive: "player" is refused, although "Player" is accepted in the template
// above. The first case checks the whole chain of file, object, component and field.
TEST_F(TemplateTest, BrokenTemplatesNameFileObjectAndField) {
    struct Case {
        const char* json;
        const char* expect;
    } cases[] = {
        {R"({"name": "R", "children": [{"name": "A", "components": [{"type": "Recorder", "label": 3}]}]})",
         "test.json: object \"A\", component Recorder, field \"label\": expected a text"},
        {R"({"name": "R", "components": [{"type": "Recorder", "nope": 1}]})", "field \"nope\": no such field"},
        {R"({"name": "R", "components": [{"type": "Missing"}]})", "component \"Missing\": unknown component type"},
        {R"({"name": "R", "tag": "player"})", "field \"tag\": unknown tag"},
        {R"({"name": "R", "children": [{"name": "B", "components": [{"type": "Recorder", "other": {"ref": "Nowhere"}}]}]})",
         "object \"B\", component Recorder, field \"other\": no object at path \"Nowhere\""},
        {R"({"name": "R", "layer": 40})", "field \"layer\""},
    };
    for (const auto& c : cases) {
        std::string e = CaptureError(c.json);
        EXPECT_NE(e.find(c.expect), std::string::npos) << e;
    }
}

TEST_F(TemplateTest, MissingAssetGivesEmptyResult) {
    Assets::SetRoot("/nonexistent-dir");
    // Both ways of loading return null for a missing asset, so callers have to test the result.
    EXPECT_EQ(Assets::TryLoadTemplate("LevelsPrefab/Level99"), nullptr);
    EXPECT_EQ(Assets::LoadTemplate("LevelsPrefab/Level99"), nullptr);
}

TEST_F(TemplateTest, PrepareRunsOnThePlacedCloneBeforeItsLoadSteps) {
    Journal().clear();
    Scene scene;
    std::string error;
    auto t = Template::Parse(nlohmann::json::parse(kTemplate), "test.json", error);
    ASSERT_TRUE(t) << error;
    Transform* parent = scene.CreateObject("Table")->GetTransform();
    parent->SetPosition(Vec3{0, 0, 10});
    // 99 cannot be the journal size at that point, so reading 0 later proves that the callback
    // ran, and ran before any load step.
    size_t journalAtPrepare = 99;
    Transform* parentAtPrepare = nullptr;
    GameObject* clone = t->Instantiate(scene, parent, [&](GameObject& root) {
        journalAtPrepare = Journal().size();
        parentAtPrepare = root.GetTransform()->GetParent();
        // A local position is set relative to the table, so the table's z of 10 does not change it
        // and the exact comparison below holds.
        root.GetTransform()->SetLocalPosition(Vec3{0.1f, 0.2f, 0.3f});
        root.GetComponent<Recorder>()->label = "prepared";
    });
    ASSERT_TRUE(clone);
    EXPECT_EQ(journalAtPrepare, 0u); // no load step had run
    EXPECT_EQ(parentAtPrepare, parent);
    EXPECT_EQ(clone->GetTransform()->GetLocalPosition(), (Vec3{0.1f, 0.2f, 0.3f}));
    EXPECT_TRUE(clone->IsActiveInHierarchy());
    // The load steps saw what prepare set, the root's first, and the child's ran too.
    ASSERT_GE(Journal().size(), 4u);
    EXPECT_EQ(Journal()[0], "prepared:Awake");
    EXPECT_EQ(Journal()[1], "prepared:OnEnable");
    EXPECT_EQ(Journal()[2], "arm:Awake");
    // Without a prepare step the clone keeps the template's own placement.
    GameObject* plain = t->Instantiate(scene, parent, std::function<void(GameObject&)>());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetTransform()->GetLocalPosition(), (Vec3{0, 0, 0}));
    // The first clone's label was changed to "prepared", and reading "root" here shows that the
    // change did not reach the template.
    EXPECT_EQ(plain->GetComponent<Recorder>()->label, "root");
}
