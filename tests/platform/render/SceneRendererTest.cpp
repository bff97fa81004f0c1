// The scene side of drawing: what SceneRenderer puts in the frame for a scene
// built in code (no GL), and, with a GLES context, where it shows up in the
// picture.
#include "EngineTest.h"
#include "platform/render/SceneRenderer.h"

#include "platform/core/CanvasScaler.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TextLabel.h"
#include "platform/render/gl/FontAtlas.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/Window.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"
#include "platform/ui/ScreenText.h"

#include "platform/render/gl/TestImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dr {
namespace {

// Builds scenes in code and inspects the RenderFrame that SceneRenderer makes of them. The helpers
// cover the usual objects, and each test then calls Build and reads the frame member. The same
// renderer and frame serve all builds of a test, so a second Build also shows whether old content
// is cleared out.
class SceneRendererTest : public dr::test::EngineTest {
  protected:

    // The position is local: under a parent it is subject to that parent's turn and scale.
    GameObject* Obj(const char* name, GameObject* parent = nullptr, Vec3 position = Vec3{0}) {
        GameObject* o = scene.CreateObject(name, parent ? parent->GetTransform() : nullptr);
        o->GetTransform()->SetLocalPosition(position);
        return o;
    }
    // The tag is what makes this camera the one the frame is drawn from; an untagged one is
    // ignored.
    Camera* MainCamera(Vec3 position, Vec3 euler) {
        GameObject* o = Obj("Camera", nullptr, position);
        o->SetTag("MainCamera");
        o->GetTransform()->SetLocalRotation(math::Euler(euler));
        return o->AddComponent<Camera>();
    }
    MeshRenderer* Mesh(const char* name, MeshType type, Color color, GameObject* parent = nullptr,
                       Vec3 position = Vec3{0}) {
        MeshRenderer* m = Obj(name, parent, position)->AddComponent<MeshRenderer>();
        m->mesh = type;
        m->baseColor = color;
        return m;
    }
    // Both anchors are the same point, so the element does not stretch with its parent and size is
    // its full size. position is the offset of the pivot from that anchor point.
    ScreenRect* Element(const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
        ScreenRect* r = Obj(name, parent)->AddComponent<ScreenRect>();
        r->anchorMin = r->anchorMax = anchor;
        r->pivot = pivot;
        r->anchoredPosition = position;
        r->sizeDelta = size;
        return r;
    }
    // The returned reference is to the shared frame, so the next Build overwrites what it refers
    // to. The default size has the 9:16 shape of the 1080 by 1920 canvas, at half its scale.
    const RenderFrame& Build(int width = 540, int height = 960) {
        renderer.Build(scene, width, height, frame);
        return frame;
    }
    // Compares a laid-out area with an expected rectangle in canvas units, where x and y are the
    // lower left corner. what names the case in the failure message.
    static void ExpectArea(const ScreenRectArea& a, const Rect& r, const std::string& what) {
        EXPECT_NEAR(a.x, r.x, 0.01f) << what;
        EXPECT_NEAR(a.y, r.y, 0.01f) << what;
        EXPECT_NEAR(a.width, r.width, 0.01f) << what;
        EXPECT_NEAR(a.height, r.height, 0.01f) << what;
    }

    Scene scene;
    SceneRenderer renderer;
    RenderFrame frame;
};

TEST_F(SceneRendererTest, CameraAndLightComeFromTheirComponentsOrDefaults) {
    Build();
    // An empty scene must give the same values as default-constructed render structs.
    const RenderCamera fallback;
    EXPECT_EQ(frame.camera.position, fallback.position);
    EXPECT_EQ(frame.light.direction, RenderLight{}.direction);

    Camera* cam = MainCamera({1, 5, -8}, {30, 10, 0});
    cam->fieldOfView = 42;
    cam->nearClip = 0.5f;
    cam->farClip = 200;
    cam->clearColor = {0.2f, 0.3f, 0.4f, 1};
    // A second camera without the tag, placed elsewhere, so that picking it by mistake would
    // change the position checked below.
    GameObject* untagged = Obj("Other", nullptr, {9, 9, 9});
    untagged->AddComponent<Camera>();
    GameObject* sun = Obj("Sun");
    sun->GetTransform()->SetLocalRotation(math::Euler(50, -30, 0));
    Light* light = sun->AddComponent<Light>();
    light->color = {1, 0.5f, 0.25f, 1};
    light->shadows = false;
    Build();
    EXPECT_TRUE(math::Approximately(frame.camera.position, Vec3{1, 5, -8}));
    EXPECT_TRUE(math::Approximately(frame.camera.rotation, math::Euler(30, 10, 0)));
    EXPECT_FLOAT_EQ(frame.camera.fieldOfView, 42);
    EXPECT_FLOAT_EQ(frame.camera.nearClip, 0.5f);
    EXPECT_FLOAT_EQ(frame.camera.farClip, 200);
    EXPECT_EQ(frame.camera.clearColor, cam->clearColor);
    // The light shines along its object's forward axis, so rotation alone sets its direction and
    // its position plays no part in this value.
    EXPECT_TRUE(math::Approximately(frame.light.direction, sun->GetTransform()->Forward()));
    EXPECT_EQ(frame.light.color, light->color);
    EXPECT_FALSE(frame.light.shadows);

    // A light with a shadow radius centres its shadows in front of the camera.
    light->shadowRadius = 12;
    // The shadow centre lies shadowDistance along the camera's view: the camera position plus its
    // rotation applied to (0, 0, 10).
    light->shadowDistance = 10;
    Build();
    EXPECT_FLOAT_EQ(frame.light.shadowRadius, 12);
    EXPECT_TRUE(
        math::Approximately(frame.light.shadowCenter, Vec3{1, 5, -8} + math::Euler(30, 10, 0) * Vec3{0, 0, 10}));
}

TEST_F(SceneRendererTest, MeshesCarryKindMaterialAndWorldMatrix) {
    // The two arrays are parallel: entry i of kinds is what entry i of types must become in the
    // frame.
    const MeshType types[] = {MeshType::Box,   MeshType::Sphere, MeshType::Cylinder, MeshType::Capsule,
                              MeshType::Plane, MeshType::Cone,   MeshType::Quad};
    const MeshKind kinds[] = {MeshKind::Box,   MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule,
                              MeshKind::Plane, MeshKind::Cone,   MeshKind::Quad};
    // The parent has an offset, a turn and a scale together, so a world matrix that leaves out one
    // of them, or applies them in the wrong order, moves the children to other places.
    GameObject* parent = Obj("Parent", nullptr, {10, 0, 0});
    parent->GetTransform()->SetLocalRotation(math::Euler(0, 90, 0));
    parent->GetTransform()->SetLocalScale({2, 2, 2});
    for (int i = 0; i < 7; ++i) {
        MeshRenderer* m =
            Mesh("M", types[i], {0.1f * static_cast<float>(i), 0.5f, 1, 0.5f}, parent, {0, 0, static_cast<float>(i)});
        m->opacity = 0.8f;
        m->emissive = {0.2f, 0, 0, 1};
        // The two flags repeat with different periods, 2 and 3, so the first four meshes already
        // cover all four combinations. Swapping the flags in the renderer would therefore show.
        m->unlit = i % 2 == 1;
        m->castShadows = i % 3 != 0;
    }
    Build();
    ASSERT_EQ(frame.meshes.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        // Meshes are expected in the order they were created, which is what lets the index
        // recompute each one's values.
        const MeshInstance& m = frame.meshes[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.mesh, kinds[i]) << i;
        EXPECT_FLOAT_EQ(m.material.baseColor.r, 0.1f * static_cast<float>(i));
        // 0.8 from opacity times 0.5 from the base colour's alpha gives 0.4.
        EXPECT_FLOAT_EQ(m.material.opacity, 0.4f) << "opacity times the colour's alpha";
        EXPECT_FLOAT_EQ(m.material.emissive.r, 0.2f);
        EXPECT_EQ(m.material.unlit, i % 2 == 1);
        EXPECT_EQ(m.material.castShadows, i % 3 != 0);
        // Local +z of the child is world +x after the parent's 90 degree turn, doubled.
        const Vec3 world = Vec3(m.model * Vec4(0, 0, 0, 1));
        // Child 3, for example, sits at local (0, 0, 3): doubled and turned that is 6 along x,
        // plus the parent's 10, so (16, 0, 0).
        EXPECT_TRUE(math::Approximately(world, Vec3{10 + 2.0f * static_cast<float>(i), 0, 0}))
            << math::ToLogString(world);
        // The length of the matrix's first column is the scale along the local x axis, here the
        // parent's 2.
        EXPECT_NEAR(glm::length(Vec3(m.model[0])), 2.0f, 1e-4f);
    }
}

// Only what is active in the hierarchy and enabled is drawn; an inactive parent
// hides its whole subtree.
TEST_F(SceneRendererTest, HiddenObjectsAndDisabledComponentsAreNotDrawn) {
    GameObject* shown = Mesh("Shown", MeshType::Box, {1, 0, 0, 1})->GetGameObject();
    GameObject* hiddenParent = Obj("HiddenParent");
    Mesh("Child", MeshType::Sphere, {0, 1, 0, 1}, hiddenParent);
    // The label sits on the parent itself, so the test covers a component on the inactive object
    // as well as a mesh on its child.
    hiddenParent->AddComponent<TextLabel>()->text = "7";
    MeshRenderer* disabled = Mesh("Disabled", MeshType::Cone, {0, 0, 1, 1});
    GameObject* ui = Obj("UI");
    ui->AddComponent<ScreenRect>();
    ScreenText* text = Obj("Label", ui)->AddComponent<ScreenText>();
    text->text = "Hi";
    Build();
    // Everything is counted while visible first, so that the empty lists later are known to come
    // from hiding and not from a faulty setup.
    EXPECT_EQ(frame.meshes.size(), 3u);
    EXPECT_EQ(frame.worldTexts.size(), 1u);
    EXPECT_EQ(frame.screenTexts.size(), 1u);

    // Three ways of hiding at once: an inactive parent, a disabled component on an active object,
    // and an inactive UI root above a text.
    hiddenParent->SetActive(false);
    disabled->SetEnabled(false);
    ui->SetActive(false);
    Build();
    ASSERT_EQ(frame.meshes.size(), 1u);
    EXPECT_EQ(frame.meshes[0].mesh, MeshKind::Box);
    EXPECT_TRUE(frame.worldTexts.empty());
    EXPECT_TRUE(frame.screenTexts.empty());

    shown->SetActive(false);
    // The destroyed subtree was inactive already. Build must cope with it being gone, while the
    // disabled cone, still in the scene, stays undrawn.
    Destroy(hiddenParent);
    Build();
    EXPECT_TRUE(frame.meshes.empty());
}

TEST_F(SceneRendererTest, LinesLabelsAndParticles) {
    GameObject* holder = Obj("Holder", nullptr, {0, 0, 5});
    // The y scale of 3 must reach the label below but leave the line alone, because that line's
    // points are in world space.
    holder->GetTransform()->SetLocalScale({1, 3, 1});
    LineRenderer* world = holder->AddComponent<LineRenderer>();
    world->SetPositions({{0, 0, 0}, {1, 1, 1}, {2, 0, 2}});
    world->startWidth = 0.2f;
    world->endWidth = 0.4f;
    world->color = {1, 0, 0, 1};
    LineRenderer* local = Obj("Local", nullptr, {5, 0, 0})->AddComponent<LineRenderer>();
    // These points are relative to the object at (5, 0, 0), so the end at (0, 1, 0) must come out
    // as (5, 1, 0).
    local->useWorldSpace = false;
    local->SetPositions({{0, 0, 0}, {0, 1, 0}});
    // One point makes no segment, so this line must be missing from the frame.
    Obj("Short")->AddComponent<LineRenderer>()->SetPositions({{0, 0, 0}});

    TextLabel* label = Obj("Count", holder, {0, 1, 0})->AddComponent<TextLabel>();
    label->text = "12";
    label->fontSize = 0.5f;
    label->faceCamera = true;
    // A label without text must add no entry either.
    Obj("Empty")->AddComponent<TextLabel>();

    ParticleSystem* ps = Obj("Burst")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->burstCount = 6;
    // The burst is started by hand once its count is set, then moved on by one step so that the
    // particles have left their starting state.
    ps->Play();
    ps->Simulate(0.1f);

    Build();
    ASSERT_EQ(frame.lines.size(), 2u);
    EXPECT_EQ(frame.lines[0].points, world->positions);
    // A line in the frame has a single width, the mean of the two ends: (0.2 + 0.4) / 2.
    EXPECT_FLOAT_EQ(frame.lines[0].width, 0.3f);
    EXPECT_EQ(frame.lines[0].color, world->color);
    ASSERT_EQ(frame.lines[1].points.size(), 2u);
    EXPECT_TRUE(math::Approximately(frame.lines[1].points[1], Vec3{5, 1, 0}));

    ASSERT_EQ(frame.worldTexts.size(), 1u);
    EXPECT_EQ(frame.worldTexts[0].text, "12");
    // The label's local y of 1 becomes 3 under the holder's scale, and z = 5 comes from the
    // holder's position.
    EXPECT_TRUE(math::Approximately(frame.worldTexts[0].position, Vec3{0, 3, 5}));
    EXPECT_NEAR(frame.worldTexts[0].size, 1.5f, 1e-4f) << "font size times the world y scale";
    EXPECT_TRUE(frame.worldTexts[0].faceCamera);

    // Counted against the system's own list, and checked not to be empty so that the first element
    // can be read.
    ASSERT_EQ(frame.particles.size(), ps->Particles().size());
    ASSERT_FALSE(frame.particles.empty());
    EXPECT_TRUE(math::Approximately(frame.particles[0].position, ps->Particles()[0].position));

    // A refill replaces the lists, it does not append.
    world->SetPositionCount(0);
    label->text = "13";
    Build();
    // The emptied world line drops out, so the local line moves from index 1 to index 0.
    ASSERT_EQ(frame.lines.size(), 1u);
    EXPECT_TRUE(math::Approximately(frame.lines[0].points[1], Vec3{5, 1, 0}));
    ASSERT_EQ(frame.worldTexts.size(), 1u);
    EXPECT_EQ(frame.worldTexts[0].text, "13");
}

// Anchors resolve against the canvas of the window being drawn: on windows that
// are not 9:16 the corners still sit at the window's corners, and the layout
// agrees with ScreenRect::WorldRect (which the buttons' hit tests use).
TEST_F(SceneRendererTest, CanvasAnchorsFollowTheWindowEdges) {
    GameObject* ui = Obj("UI");
    ScreenRect* full = ui->AddComponent<ScreenRect>();
    // Anchors at opposite corners with a zero sizeDelta make this parent cover the whole canvas,
    // so its children's anchors refer to the canvas edges.
    full->anchorMin = {0, 0};
    full->anchorMax = {1, 1};
    full->sizeDelta = {0, 0};
    // With the pivot at its own top right corner, the element's left edge lies 20 + 200 = 220 in
    // from the right and its lower edge 30 + 100 = 130 down from the top. Those are the numbers in
    // the check below.
    ScreenRect* topRight = Element("TopRight", ui, {1, 1}, {1, 1}, {-20, -30}, {200, 100});
    ScreenRect* bottomLeft = Element("BottomLeft", ui, {0, 0}, {0, 0}, {20, 30}, {200, 100});
    ScreenRect* centre = Element("Centre", ui, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300});
    // The images make the rects show up in the frame. The root has none, so exactly three are
    // drawn, in the order the elements were created.
    for (ScreenRect* r : {topRight, bottomLeft, centre}) r->GetGameObject()->AddComponent<ScreenImage>();

    struct Case {
        int w, h;
    };
    for (const Case c : {Case{540, 960}, Case{1000, 1000}, Case{1920, 1080}, Case{1080, 2340}}) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        // The canvas size in reference units depends on the window's shape, so the expected
        // corners are derived from it for each case.
        const Vec2 canvas = CanvasScaler(static_cast<float>(c.w), static_cast<float>(c.h)).CanvasSize();
        Build(c.w, c.h);
        ASSERT_EQ(frame.screenRects.size(), 3u) << what;
        ExpectArea(frame.screenRects[0].rect, Rect{canvas.x - 220, canvas.y - 130, 200, 100}, what + " top right");
        ExpectArea(frame.screenRects[1].rect, Rect{20, 30, 200, 100}, what + " bottom left");
        ExpectArea(frame.screenRects[2].rect, Rect{canvas.x / 2 - 150, canvas.y / 2 - 150, 300, 300}, what + " centre");
        // Build took the window size as arguments, but WorldRect takes none, so Screen has to
        // match this case before the two layouts can be compared.
        Screen::width = c.w;
        Screen::height = c.h;
        ExpectArea(frame.screenRects[0].rect, topRight->WorldRect(), what + " agrees with WorldRect");
        ExpectArea(frame.screenRects[2].rect, centre->WorldRect(), what + " agrees with WorldRect");
    }
}

// Later elements in the hierarchy lie on top, an object's image under its own
// text; a transform scale shrinks an element and its children about its pivot.
TEST_F(SceneRendererTest, CanvasOrderImagesAndScale) {
    GameObject* ui = Obj("UI");
    // At 540 by 960 the canvas is 1080 by 1920, so the panel is centred on (540, 960) and reaches
    // from (340, 860) to (740, 1060).
    ScreenRect* panel = Element("Panel", ui, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    ScreenImage* panelImage = panel->GetGameObject()->AddComponent<ScreenImage>();
    panelImage->color = {0, 0, 1, 1};
    panelImage->cornerRadius = 20;
    panelImage->sprite = "no_such_sprite";
    ScreenText* panelText = panel->GetGameObject()->AddComponent<ScreenText>();
    panelText->text = "Panel";
    panelText->fontSize = 60;
    // Anchor and pivot are both the top right corner, so the child's corner coincides with the
    // panel's at (740, 1060) and its lower left corner is (640, 1010).
    ScreenRect* child = Element("Child", panel->GetGameObject(), {1, 1}, {1, 1}, {0, 0}, {100, 50});
    child->GetGameObject()->AddComponent<ScreenImage>()->color = {1, 0, 0, 1};
    // It lies over the middle of the panel and comes after it in the hierarchy, so it needs a
    // higher order than both the panel and the panel's child.
    ScreenRect* later = Element("Later", ui, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});
    later->GetGameObject()->AddComponent<ScreenImage>();
    ScreenImage* clear =
        Element("Clear", ui, {0, 0}, {0, 0}, {0, 0}, {10, 10})->GetGameObject()->AddComponent<ScreenImage>();
    clear->color = {1, 1, 1, 0};

    Build();
    ASSERT_EQ(frame.screenRects.size(), 3u) << "a fully transparent image is skipped";
    ASSERT_EQ(frame.screenTexts.size(), 1u);
    const CanvasRect& panelRect = frame.screenRects[0];
    EXPECT_EQ(panelRect.spriteId, 0) << "unknown sprite without a renderer: flat colour";
    EXPECT_FLOAT_EQ(panelRect.cornerRadius, 20);
    EXPECT_EQ(frame.screenTexts[0].sortingOrder, panelRect.sortingOrder)
        << "image and text of one object share an order";
    // Strictly rising orders: panel, then its child, then the later sibling. A child is thus drawn
    // over its parent but under what follows the parent.
    EXPECT_LT(panelRect.sortingOrder, frame.screenRects[1].sortingOrder);
    EXPECT_LT(frame.screenRects[1].sortingOrder, frame.screenRects[2].sortingOrder);
    ExpectArea(frame.screenRects[1].rect, Rect{540 + 200 - 100, 960 + 100 - 50, 100, 50},
               "child at the panel's top right");

    // Halving the panel about its centre gives 200 by 100 from (440, 910). Its top right corner
    // moves to (640, 1010), so the child, now 50 by 25, starts at (590, 985).
    panel->GetTransform()->SetLocalScale({0.5f, 0.5f, 1});
    Build();
    ExpectArea(frame.screenRects[0].rect, Rect{540 - 100, 960 - 50, 200, 100}, "scaled about its pivot");
    ExpectArea(frame.screenRects[1].rect, Rect{540 + 100 - 50, 960 + 50 - 25, 50, 25}, "children scale too");
    // Text follows the scale too: 60 becomes 30.
    EXPECT_FLOAT_EQ(frame.screenTexts[0].fontSize, 30);
}

// With a GLES context: the frame SceneRenderer builds, drawn, shows the box and
// the label where the label's ScreenRect puts it.
class SceneRendererGlTest : public SceneRendererTest {
  protected:
    struct Context {
        // Declared before the renderer, so it is destroyed after it and the context's window still
        // exists while the renderer is torn down.
        Window window;
        Renderer renderer;
        bool ok = false;
        bool font = false;
    };
    // One window and renderer serve the whole suite. They are made in SetUpTestSuite and freed in
    // TearDownTestSuite rather than at program exit.
    static std::unique_ptr<Context>& Shared() {
        static std::unique_ptr<Context> context;
        return context;
    }
    static void SetUpTestSuite() {
        Log::SetConsole(false);
        auto c = std::make_unique<Context>();
        c->window.Open(540, 960, true, "test");
        // Init runs only if the window got a context. A failure is just recorded here, and SetUp
        // turns it into a skip of each test, so a machine without GLES does not fail the suite.
        c->ok = c->window.HasGl() && c->renderer.Init();
        c->font = !FontAtlas::DefaultFontPath().empty();
        Shared() = std::move(c);
    }
    static void TearDownTestSuite() { Shared().reset(); }
    // GTEST_SKIP returns from SetUp, so the renderer is attached only when both the context and
    // the font are there, and the test body does not run otherwise.
    void SetUp() override {
        SceneRendererTest::SetUp();
        if (!Shared() || !Shared()->ok) GTEST_SKIP() << "no GLES 3.0 context could be made";
        if (!Shared()->font) GTEST_SKIP() << "DejaVu (fonts-dejavu-core) is not installed";
        renderer.AttachRenderer(&Shared()->renderer);
    }
    void TearDown() override {
        // The shared renderer outlives this test's SceneRenderer, so the link is cut before the
        // base class cleans up. After a skipped SetUp this simply sets null again.
        renderer.AttachRenderer(nullptr);
        SceneRendererTest::TearDown();
    }

    using Image = test::TestImage;
    // Builds the frame, draws it and returns the pixels. The target size may differ from the size
    // the window was opened with, as in the wide window test, so callers check the image's size
    // before relying on positions.
    Image Render(int width = 540, int height = 960) {
        Context& c = *Shared();
        Build(width, height);
        c.renderer.Render(frame, RenderTarget{width, height, c.window.Framebuffer()});
        Image image;
        // The pixels have to be read before Swap, after which the contents of a back buffer are no
        // longer defined.
        EXPECT_TRUE(c.renderer.ReadPixels(image.rgba, image.width, image.height));
        c.window.Swap();
        return image;
    }
    // The limits leave room for slightly blended pixels, yet the two tests cannot both match:
    // magenta needs green below 80, and Green needs it above 150.
    static bool Magenta(const std::uint8_t* p) { return p[0] > 200 && p[1] < 80 && p[2] > 200; }
    static bool Green(const std::uint8_t* p) { return p[1] > 150 && p[0] < 90 && p[2] < 90; }

    // Camera behind and above the origin, a light, a green box at the origin and
    // a magenta "123" label.
    void BuildLabelScene(ScreenRect*& labelRect, GameObject*& box) {
        MainCamera({0, 3, -8}, {15, 0, 0});
        Obj("Sun")->AddComponent<Light>()->GetTransform()->SetLocalRotation(math::Euler(50, 20, 0));
        MeshRenderer* mesh = Mesh("Box", MeshType::Box, {0, 1, 0, 1});
        // Unlit keeps the box close to pure green whatever the light does, so the colour test can
        // find it.
        mesh->unlit = true;
        mesh->GetTransform()->SetLocalScale({2, 2, 2});
        box = mesh->GetGameObject();
        GameObject* ui = Obj("UI");
        // The anchor (0.25, 0.8) on the 1080 by 1920 canvas is the point (270, 1536), and the rect
        // is centred on it.
        labelRect = Element("Label", ui, {0.25f, 0.8f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
        ScreenText* text = labelRect->GetGameObject()->AddComponent<ScreenText>();
        text->text = "123";
        text->fontSize = 160;
        text->color = {1, 0, 1, 1};
    }
};

TEST_F(SceneRendererGlTest, LabelAppearsWhereItsRectIsAndHiddenObjectsVanish) {
    ScreenRect* labelRect = nullptr;
    GameObject* box = nullptr;
    BuildLabelScene(labelRect, box);
    const Image image = Render();
    ASSERT_EQ(image.width, 540);
    // Not blank: the box covers the middle of the picture.
    EXPECT_GT(image.Count(170, 330, 370, 630, Green), 5000);
    // The label: rect centre at reference (270, 1536) -> window (135, 768), 200 x 100 pixels.
    const Vec2 c = image.Centroid(Magenta);
    // The centroid is that of the drawn digits, whose shapes are not symmetric, so it may lie a
    // few pixels off the rect's centre.
    EXPECT_NEAR(c.x, 135, 12);
    EXPECT_NEAR(c.y, 768, 12);
    // The window is half the canvas size, so the 400 by 200 rect covers x from 35 to 235 and y
    // from 718 to 818, with y counted upwards.
    const int inside = image.Count(35, 718, 235, 818, Magenta);
    EXPECT_GT(inside, 300);
    EXPECT_EQ(image.Count(Magenta), inside) << "no label pixels outside its rect";

    // The same scene is drawn again with both objects inactive. Any green or magenta left would
    // come from the earlier picture or from hidden objects.
    box->SetActive(false);
    labelRect->GetGameObject()->SetActive(false);
    const Image hidden = Render();
    EXPECT_EQ(hidden.Count(Green), 0);
    EXPECT_EQ(hidden.Count(Magenta), 0);
}

// A landscape-ish target (wider than 9:16): a label anchored to the top right
// corner is drawn at the window's top right, not at the 1080-wide reference box.
TEST_F(SceneRendererGlTest, TopRightLabelStaysAtTheEdgeOfAWideWindow) {
    MainCamera({0, 3, -8}, {15, 0, 0});
    GameObject* ui = Obj("UI");
    // The element's top right corner lies 40 canvas units in from both edges of the corner it is
    // anchored to.
    ScreenRect* r = Element("Corner", ui, {1, 1}, {1, 1}, {-40, -40}, {500, 250});
    ScreenText* text = r->GetGameObject()->AddComponent<ScreenText>();
    text->text = "88";
    text->fontSize = 220;
    text->color = {1, 0, 1, 1};
    const Image image = Render(540, 400);
    ASSERT_EQ(image.width, 540);
    ASSERT_EQ(image.height, 400);
    // The expected positions are in pixels while the layout is in canvas units, so every inset and
    // size is multiplied by this scale.
    const float scale = CanvasScaler(540, 400).Scale();
    const float right = 540 - 40 * scale, top = 400 - 40 * scale;
    const Vec2 c = image.Centroid(Magenta);
    // The rect's centre lies half its size in from that corner: 250 units left and 125 down.
    EXPECT_NEAR(c.x, right - 250 * scale, 8);
    EXPECT_NEAR(c.y, top - 125 * scale, 8);
    // The left 400 columns must hold no label pixels at all, which also catches stray glyphs that
    // would hardly move the centroid.
    EXPECT_EQ(image.Count(0, 0, 400, 400, Magenta), 0);
}

TEST_F(SceneRendererGlTest, BuiltInSpritesAreRegisteredOncePerName) {
    // Valid ids are above 0, because 0 stands for no sprite, which is drawn as a flat colour.
    EXPECT_GT(renderer.SpriteId("circle"), 0);
    // Asking again for a name must return the id it already has, while different names get
    // different ids.
    EXPECT_EQ(renderer.SpriteId("circle"), renderer.SpriteId("circle"));
    EXPECT_NE(renderer.SpriteId("haptic_on"), renderer.SpriteId("haptic_off"));
    EXPECT_EQ(renderer.SpriteId("not_a_sprite"), 0);
    EXPECT_EQ(renderer.SpriteId(""), 0);
}

} // namespace
} // namespace dr
