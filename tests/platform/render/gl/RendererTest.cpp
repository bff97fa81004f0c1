// Renders small scenes headless and checks the pictures. Needs a GLES 3.0
// context: SDL's offscreen driver or EGL surfaceless on Mesa's software
// rasteriser. Without any GL the tests skip and say so.
#include "platform/render/gl/Renderer.h"

#include "platform/core/Log.h"
#include "platform/render/gl/ViewProjection.h"
#include "platform/render/gl/Window.h"

#include "platform/render/gl/TestImage.h"
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dr {
namespace {

Mat4 Trs(const Vec3& p, const Vec3& s = Vec3{1}) { return glm::scale(glm::translate(Mat4{1.0f}, p), s); }

using Image = test::TestImage;

bool Magenta(const std::uint8_t* p) { return p[0] > 200 && p[1] < 80 && p[2] > 200; }
bool Reddish(const std::uint8_t* p) { return p[0] > 120 && p[1] < 70 && p[2] < 70; }
bool Greenish(const std::uint8_t* p) { return p[1] > 120 && p[0] < 70 && p[2] < 70; }
bool Bluish(const std::uint8_t* p) { return p[2] > 120 && p[0] < 70 && p[1] < 70; }

// A camera at (0, 0, -10) looking along +z at the origin, shadows off, unless a
// test changes it.
RenderFrame BaseFrame() {
    RenderFrame frame;
    frame.camera.position = {0, 0, -10};
    frame.camera.rotation = math::kIdentity;
    frame.light.shadows = false;
    return frame;
}

MeshInstance Solid(MeshKind kind, const Mat4& model, const Color& color, bool unlit = true) {
    MeshInstance m;
    m.mesh = kind;
    m.model = model;
    m.material.baseColor = color;
    m.material.unlit = unlit;
    return m;
}

class RendererTestBase : public ::testing::Test {
  protected:
    struct Context {
        Window window;
        Renderer renderer;
        bool ok = false;
    };
    static std::unique_ptr<Context>& Shared() {
        static std::unique_ptr<Context> context;
        return context;
    }
    static void Open(Window::Backend backend) {
        Log::SetConsole(false);
        auto context = std::make_unique<Context>();
        context->window.Open(540, 960, true, "test", backend);
        const bool wanted = backend == Window::Backend::Auto || context->window.GetBackend() == backend;
        context->ok = wanted && context->window.HasGl() && context->renderer.Init();
        Shared() = std::move(context);
    }
    static void TearDownTestSuite() { Shared().reset(); }
    void SetUp() override {
        if (!Shared() || !Shared()->ok)
            GTEST_SKIP() << "no GLES 3.0 context could be made (neither SDL offscreen nor EGL surfaceless)";
    }
    static Image Draw(const RenderFrame& frame) {
        Context& c = *Shared();
        c.renderer.Render(frame,
                          RenderTarget{c.window.DrawableWidth(), c.window.DrawableHeight(), c.window.Framebuffer()});
        Image image;
        EXPECT_TRUE(c.renderer.ReadPixels(image.rgba, image.width, image.height));
        c.window.Swap();
        return image;
    }
    static const Renderer::Stats& Stats() { return Shared()->renderer.LastStats(); }

    // A box, a ground, and a magenta "123" label in the reference rect
    // (340, 860)-(740, 1060), i.e. window pixels (170, 430)-(370, 530).
    static void CheckLabelScene() {
        RenderFrame frame = BaseFrame();
        frame.light.shadows = true;
        frame.camera.position = {0, 4, -10};
        frame.camera.rotation = math::Euler(20, 0, 0);
        frame.meshes.push_back(Solid(MeshKind::Plane, Trs({0, 0, 0}), {0.5f, 0.8f, 0.5f, 1}, false));
        frame.meshes.push_back(Solid(MeshKind::Box, Trs({0, 0.5f, 0}), {0.9f, 0.5f, 0.2f, 1}, false));
        CanvasText label;
        label.text = "123";
        label.rect = {340, 860, 400, 200};
        label.fontSize = 160;
        label.color = {1, 0, 1, 1};
        frame.screenTexts.push_back(label);
        const Image image = Draw(frame);
        ASSERT_EQ(image.width, 540);
        ASSERT_EQ(image.height, 960);

        // Not blank: the sky, the ground and the box give many different colours.
        const std::uint8_t* corner = image.At(0, 0);
        const int differing = image.Count(0, 0, image.width, image.height, [&](const std::uint8_t* p) {
            return std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 30;
        });
        EXPECT_GT(differing, image.width * image.height / 10);
        EXPECT_GT(image.Count(0, 0, image.width, image.height,
                              [](const std::uint8_t* p) { return p[0] > 180 && p[2] < 120; }),
                  200)
            << "the orange box is missing";

        const int inLabel = image.Count(170, 430, 370, 530, Magenta);
        EXPECT_GT(inLabel, 200 * 100 / 10) << "the label's rect holds too few text pixels";
        EXPECT_LT(inLabel, 200 * 100 * 6 / 10) << "the label's rect is filled, not lettered";
        const int total = image.Count(0, 0, image.width, image.height, Magenta);
        EXPECT_EQ(total, inLabel) << "text pixels outside the label's rect";
        // Three glyphs side by side: magenta in the left, middle and right thirds.
        for (int third = 0; third < 3; ++third)
            EXPECT_GT(image.Count(205 + third * 45, 430, 245 + third * 45, 530, Magenta), 100) << "glyph " << third;
    }
};

class RendererTest : public RendererTestBase {
  protected:
    static void SetUpTestSuite() { Open(Window::Backend::Auto); }
};

TEST_F(RendererTest, LabelPixelsAppearWhereTheLabelIs) { CheckLabelScene(); }

// The left-handed world on screen: +x right, +y up, and the top of the screen
// canvas is the top of the picture.
TEST_F(RendererTest, AxesAndCanvasAreOrientedAsDocumented) {
    RenderFrame frame = BaseFrame();
    frame.meshes.push_back(Solid(MeshKind::Box, Trs({3, 0, 0}), {1, 0, 0, 1}));
    frame.meshes.push_back(Solid(MeshKind::Sphere, Trs({0, 3, 0}), {0, 1, 0, 1}));
    frame.screenRects.push_back({{0, 1720, 1080, 200}, {0, 0, 1, 1}});
    const Image image = Draw(frame);
    const Vec2 red = image.Centroid(Reddish), green = image.Centroid(Greenish), blue = image.Centroid(Bluish);
    EXPECT_GT(red.x, 270 + 50) << "+x must be on the right";
    EXPECT_NEAR(red.y, 480, 10);
    EXPECT_GT(green.y, 480 + 50) << "+y must be up";
    EXPECT_NEAR(green.x, 270, 10);
    EXPECT_GT(blue.y, 900) << "canvas y grows upwards";
}

// Depth keeps the nearer box in front; a transparent near box lets the far one
// show through; a rounded rect leaves its corner out.
TEST_F(RendererTest, DepthTransparencyAndRoundedCorners) {
    RenderFrame frame = BaseFrame();
    frame.meshes.push_back(Solid(MeshKind::Box, Trs({0, 0, 5}, Vec3{3}), {1, 0, 0, 1}));
    frame.meshes.push_back(Solid(MeshKind::Box, Trs({0, 0, 0}), {0, 1, 0, 1}));
    Image image = Draw(frame);
    EXPECT_TRUE(Greenish(image.At(270, 480))) << "the near box hides the far one";

    frame.meshes[1].material.opacity = 0.5f;
    std::swap(frame.meshes[0], frame.meshes[1]); // list order must not matter
    image = Draw(frame);
    const std::uint8_t* mixed = image.At(270, 480);
    EXPECT_GT(mixed[0], 90);
    EXPECT_GT(mixed[1], 90);

    frame = BaseFrame();
    frame.screenRects.push_back({{0, 0, 400, 400}, {1, 1, 0, 1}, 100});
    image = Draw(frame);
    const auto yellow = [](const std::uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] < 30; };
    EXPECT_TRUE(yellow(image.At(100, 100)));
    EXPECT_FALSE(yellow(image.At(1, 1))) << "the corner is rounded off";
    EXPECT_TRUE(yellow(image.At(100, 1)));
}

// Lit surfaces: the side of a sphere towards the light is brighter (catches
// flipped culling or normals), and a box casts its shadow on the ground on the
// far side from the light.
TEST_F(RendererTest, LightAndShadowFallOnTheRightSides) {
    RenderFrame frame = BaseFrame();
    frame.light.direction = {-1, 0, 0.3f}; // comes from +x
    frame.meshes.push_back(Solid(MeshKind::Sphere, Trs({0, 0, 0}, Vec3{4}), {0.8f, 0.8f, 0.8f, 1}, false));
    Image image = Draw(frame);
    const auto luma = [](const std::uint8_t* p) { return p[0] + p[1] + p[2]; };
    EXPECT_GT(luma(image.At(330, 480)), luma(image.At(210, 480)) + 60) << "the lit side must face the light";

    frame = BaseFrame();
    frame.camera.position = {0, 12, 0};
    frame.camera.rotation = math::Euler(90, 0, 0); // straight down, +z towards the top of the picture
    frame.light.direction = {1, -1, 0};            // travels towards +x
    frame.light.shadows = true;
    frame.meshes.push_back(Solid(MeshKind::Plane, Trs({0, 0, 0}), {0.8f, 0.8f, 0.8f, 1}, false));
    frame.meshes.push_back(Solid(MeshKind::Box, Trs({0, 2.5f, 0}), {0.2f, 0.2f, 0.9f, 1}, false));
    image = Draw(frame);
    const Vec3 shadowed = ViewProjection::WorldToWindow(frame.camera, {2.5f, 0, 0}, 540, 960);
    const Vec3 lit = ViewProjection::WorldToWindow(frame.camera, {-2.5f, 0, 0}, 540, 960);
    EXPECT_LT(luma(image.At(int(shadowed.x), int(shadowed.y))) + 60, luma(image.At(int(lit.x), int(lit.y))))
        << "the shadow must fall away from the light";
    frame.light.shadows = false;
    image = Draw(frame);
    EXPECT_NEAR(luma(image.At(int(shadowed.x), int(shadowed.y))), luma(image.At(int(lit.x), int(lit.y))), 40)
        << "without shadows both spots are lit alike";
}

// 1,000 coins and 500 discs with many colours, 20 labels and a screen cost a
// handful of draws, and the instances all arrive.
TEST_F(RendererTest, InstancingKeepsDrawCallsToAHandful) {
    RenderFrame frame = BaseFrame();
    frame.light.shadows = true;
    for (int i = 0; i < 1000; ++i)
        frame.meshes.push_back(Solid(MeshKind::Cylinder,
                                     Trs({float(i % 40) * 0.2f - 4, -2, float(i / 40) * 0.2f}, {0.15f, 0.02f, 0.15f}),
                                     {1, 0.8f, float(i % 3) / 3, 1}, false));
    for (int i = 0; i < 500; ++i)
        frame.meshes.push_back(Solid(MeshKind::Cylinder,
                                     Trs({float(i % 20) * 0.3f - 3, float(i / 20) * 0.2f, 2}, {0.3f, 0.03f, 0.3f}),
                                     {float(i % 2), 0.3f, 0.9f, 1}, false));
    for (int i = 0; i < 20; ++i) {
        WorldText& text = frame.worldTexts.emplace_back();
        text.text = std::to_string(i);
        text.position = {float(i) - 10, 3, 0};
    }
    for (int i = 0; i < 12; ++i) {
        frame.screenRects.push_back({{0, float(i) * 100, 500, 80}, {0, 0, 0, 0.5f}, 20, 0, i});
        frame.screenTexts.push_back({"Label",
                                     {0, float(i) * 100, 500, 80},
                                     50,
                                     {1, 1, 1, 1},
                                     TextAlign::Center,
                                     TextVerticalAlign::Middle,
                                     0,
                                     {},
                                     i});
    }
    Draw(frame);
    EXPECT_EQ(Stats().instances, 1500);
    // Sky, shadow pass, one instanced draw, world overlay, screen.
    EXPECT_EQ(Stats().drawCalls, 5);
    EXPECT_GT(Stats().cpuMsBuild, 0);
}

TEST_F(RendererTest, SpritesAreTintedAndUnknownSpritesDrawPlain) {
    const std::vector<std::uint8_t> cyan = {0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255};
    const int id = Shared()->renderer.RegisterSprite(cyan, 2, 2);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Shared()->renderer.RegisterSprite({}, 2, 2), 0);
    RenderFrame frame = BaseFrame();
    frame.screenRects.push_back({{0, 0, 200, 200}, {1, 1, 1, 1}, 0, id});
    frame.screenRects.push_back({{400, 0, 200, 200}, {1, 0.5f, 1, 1}, 0, id + 100});
    const Image image = Draw(frame);
    const std::uint8_t* sprite = image.At(50, 50);
    EXPECT_LT(sprite[0], 10);
    EXPECT_GT(sprite[1], 245);
    const std::uint8_t* plain = image.At(250, 50);
    EXPECT_GT(plain[0], 245);
    EXPECT_NEAR(plain[1], 128, 3);
}

class RendererEglTest : public RendererTestBase {
  protected:
    static void SetUpTestSuite() { Open(Window::Backend::EglSurfaceless); }
};

// The fallback context (no SDL window, a framebuffer object) draws the same.
TEST_F(RendererEglTest, LabelPixelsAppearWhereTheLabelIs) {
    EXPECT_NE(Shared()->window.Framebuffer(), 0u);
    CheckLabelScene();
}

TEST(WindowTest, NoRenderModeStillRunsEvents) {
    Log::SetConsole(false);
    Window window;
    EXPECT_TRUE(window.Open(540, 960, true, "test", Window::Backend::NoRender));
    EXPECT_EQ(window.GetBackend(), Window::Backend::NoRender);
    EXPECT_FALSE(window.HasGl());
    EXPECT_EQ(window.DrawableWidth(), 540);
    EXPECT_EQ(window.DrawableHeight(), 960);
    bool quit = false;
    window.PollEvents({{}, {}, [&] { quit = true; }, {}});
    window.Swap();
    EXPECT_FALSE(quit);
    Renderer renderer;
    renderer.Render(RenderFrame{}, RenderTarget{}); // not initialised: draws nothing, does not crash
    EXPECT_FALSE(renderer.Ready());
}

} // namespace
} // namespace dr
