/*
 * Picks a colour theme for a level and paints it onto the built objects. ForLevel chooses an index
 * into the fixed table from Themes(), leaning on ForTemplate for the template's own theme, and
 * Apply writes that entry to the camera, light, ground, gates, blocks and characters. Parts are
 * found by object name, and the small helpers pass null along, so a missing part is left out
 * without stopping the rest. Apply also records the index that Current() reports.
 */
#include "match/LevelTheme.h"

#include "course/ItemPartData.h"
#include "course/SpinnerBlock.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

namespace dr {

namespace {

// The mesh's own alpha is kept, so the alpha in a theme colour has no effect through this helper.
void Tint(MeshRenderer* mesh, const Color& c) {
    if (mesh) mesh->baseColor = Color{c.r, c.g, c.b, mesh->baseColor.a};
}

MeshRenderer* MeshOf(GameObject* o) { return o ? o->GetComponent<MeshRenderer>() : nullptr; }

// Looks at direct children and returns the first match; deeper parts need one call per level, as
// Apply does for the arms.
GameObject* Child(GameObject* o, const std::string& name) {
    if (!o) return nullptr;
    for (Transform* c : o->GetTransform()->Children())
        if (c && c->GetGameObject() && c->GetGameObject()->GetName() == name) return c->GetGameObject();
    return nullptr;
}

/// Two low kerbs along the ground's long sides, from the ground's own box.
void AddLaneEdges(GameObject* ground, const Color& colour) {
    Scene* scene = ground->GetScene();
    Transform* gt = ground->GetTransform();
    Transform* parent = gt->GetParent();
    // A parent that already holds LaneEdgeL gets no second pair when a theme is applied again.
    if (!scene || (parent && Child(parent->GetGameObject(), "LaneEdgeL"))) return;
    const Vec3 pos = gt->GetPosition();
    const Vec3 size = gt->GetLocalScale();
    for (const float side : {-1.0f, 1.0f}) {
        GameObject* edge = scene->CreateObject(side < 0 ? "LaneEdgeL" : "LaneEdgeR", gt->GetParent());
        Transform* et = edge->GetTransform();
        // The 0.4 wide kerb is centred 0.2 inside the ground's edge so its outer face lines up
        // with it: for a ground 10 wide at x 0 the centres are at -4.8 and 4.8. Half of its 0.2
        // height is added to the ground's top, so it rests on the surface.
        et->SetPosition(Vec3{pos.x + side * (size.x * 0.5f - 0.2f), pos.y + size.y * 0.5f + 0.1f, pos.z});
        et->SetLocalScale(Vec3{0.4f, 0.2f, size.z});
        auto* mesh = edge->AddComponent<MeshRenderer>();
        mesh->mesh = MeshType::Box;
        mesh->baseColor = colour;
    }
}

} // namespace

// The table is built on the first call and shared afterwards. Values follow the field order of
// LevelThemeColors. Position matters too: ForTemplate leaves out the last entry, so appending a
// theme would bring "ember" into the templates' rotation.
const std::vector<LevelThemeColors>& LevelTheme::Themes() {
    // name, sky, ground, lane edge, good gate, bad gate, gate opacity, block base,
    // light, ambient, body, arm, head
    static const std::vector<LevelThemeColors> themes{
        {"meadow", {0.45f, 0.72f, 0.98f, 1}, {0.55f, 0.8f, 0.45f, 1}, {0.96f, 0.96f, 0.9f, 1},
         {0.2f, 0.8f, 0.3f, 1}, {0.9f, 0.3f, 0.25f, 1}, 0.45f, {0.3f, 0.3f, 0.35f, 1}, {1, 0.97f, 0.92f, 1},
         {0.42f, 0.45f, 0.52f, 1}, {0.2f, 0.55f, 0.95f, 1}, {0.16f, 0.44f, 0.85f, 1}, {1, 0.8f, 0.65f, 1}},
        {"dunes at dusk", {0.96f, 0.55f, 0.36f, 1}, {0.93f, 0.78f, 0.52f, 1}, {0.62f, 0.3f, 0.18f, 1},
         {0.2f, 0.72f, 0.86f, 1}, {0.82f, 0.2f, 0.45f, 1}, 0.5f, {0.45f, 0.3f, 0.25f, 1}, {1, 0.82f, 0.66f, 1},
         {0.52f, 0.4f, 0.4f, 1}, {0.82f, 0.26f, 0.28f, 1}, {0.68f, 0.2f, 0.22f, 1}, {0.95f, 0.75f, 0.6f, 1}},
        {"snow night", {0.1f, 0.14f, 0.32f, 1}, {0.86f, 0.9f, 0.97f, 1}, {0.3f, 0.58f, 0.98f, 1},
         {0.25f, 0.9f, 0.78f, 1}, {0.98f, 0.42f, 0.3f, 1}, 0.55f, {0.24f, 0.27f, 0.4f, 1}, {0.76f, 0.84f, 1, 1},
         {0.34f, 0.4f, 0.56f, 1}, {0.96f, 0.6f, 0.14f, 1}, {0.8f, 0.48f, 0.1f, 1}, {0.95f, 0.8f, 0.7f, 1}},
        {"candy", {0.98f, 0.74f, 0.88f, 1}, {0.68f, 0.54f, 0.9f, 1}, {1, 1, 1, 1}, {0.4f, 0.92f, 0.5f, 1},
         {1, 0.5f, 0.3f, 1}, 0.5f, {0.5f, 0.34f, 0.6f, 1}, {1, 0.95f, 1, 1}, {0.5f, 0.44f, 0.56f, 1},
         {0.16f, 0.72f, 0.58f, 1}, {0.12f, 0.58f, 0.48f, 1}, {1, 0.85f, 0.7f, 1}},
        {"ember", {0.3f, 0.18f, 0.24f, 1}, {0.36f, 0.33f, 0.31f, 1}, {1, 0.45f, 0.1f, 1}, {0.42f, 0.86f, 0.4f, 1},
         {1, 0.3f, 0.2f, 1}, 0.55f, {0.2f, 0.2f, 0.22f, 1}, {1, 0.76f, 0.56f, 1}, {0.46f, 0.36f, 0.36f, 1},
         {0.3f, 0.8f, 0.96f, 1}, {0.24f, 0.64f, 0.8f, 1}, {0.95f, 0.78f, 0.65f, 1}},
    };
    return themes;
}

// With five themes there are four groups: templates 1 to 4 give 0, 13 to 16 give 3, and 17 wraps
// to 0 since (16 / 4) % 4 is 0. Numbers below 1 count as 1.
int LevelTheme::ForTemplate(int templateNumber) {
    const int groups = static_cast<int>(Themes().size()) - 1; // the last is kept for replays
    const int t = templateNumber < 1 ? 1 : templateNumber;
    return ((t - 1) / kGroup) % groups;
}

int LevelTheme::ForLevel(int counter, int templateNumber, int maxLevels) {
    const int first = ForTemplate(templateNumber);
    // The same bounds as in LoadLevel, where a counter outside them gets a random template.
    if (counter >= 1 && counter < maxLevels) return first;
    // Past the last template: any theme but the template's first one, changing
    // from level to level.
    const int n = static_cast<int>(Themes().size());
    // The step is 0 to 3 with five themes, so the offset from first is 1 to 4 and cannot land on
    // first again. For template 5, first is 1: counter 20 gives step 0 and theme 2, counter 23
    // gives step 3 and theme 0. The unsigned cast keeps the step from going negative when the
    // counter is.
    const unsigned step = static_cast<unsigned>(counter) % static_cast<unsigned>(n - 1);
    return (first + 1 + static_cast<int>(step)) % n;
}

void LevelTheme::Apply(int index, GameObject* levelRoot, const std::vector<Transform*>& characters, Scene* scene) {
    const auto& themes = Themes();
    // An index outside the table changes nothing, and Current() keeps its earlier value.
    if (index < 0 || index >= static_cast<int>(themes.size())) return;
    const LevelThemeColors& th = themes[static_cast<std::size_t>(index)];
    s_current = index;

    if (Camera* camera = Camera::Main()) camera->clearColor = th.sky;
    if (scene)
        if (Light* light = scene->FindComponent<Light>()) {
            light->color = th.light;
            light->ambient = th.ambient;
        }

    if (levelRoot) {
        if (GameObject* ground = Child(levelRoot, "Ground")) {
            Tint(MeshOf(ground), th.ground);
            AddLaneEdges(ground, th.laneEdge);
        }
        for (ItemPartData* gate : levelRoot->GetComponentsInChildren<ItemPartData>(true)) {
            // Any operation other than ADD or MUL takes the bad gate's colour.
            const bool good = gate->opertaion == ItemOperatoin::ADD || gate->opertaion == ItemOperatoin::MUL;
            if (MeshRenderer* mesh = MeshOf(Child(gate->GetGameObject(), "Mesh"))) {
                Tint(mesh, good ? th.goodGate : th.badGate);
                // Opacity is set apart from the colour, because Tint leaves alpha alone.
                mesh->opacity = th.gateOpacity;
            }
        }
        for (SpinnerBlock* block : levelRoot->GetComponentsInChildren<SpinnerBlock>(true))
            Tint(MeshOf(Child(block->GetGameObject(), "Base")), th.blockBase);
    }

    for (Transform* c : characters) {
        // Head and both arm pivots are looked up under Body, so a character without a Body keeps
        // its colours.
        GameObject* body = c ? Child(c->GetGameObject(), "Body") : nullptr;
        if (!body) continue;
        Tint(MeshOf(body), th.body);
        Tint(MeshOf(Child(body, "Head")), th.head);
        for (const char* pivot : {"ArmPivot", "OtherArmPivot"}) Tint(MeshOf(Child(Child(body, pivot), "Arm")), th.arm);
    }
}

} // namespace dr
