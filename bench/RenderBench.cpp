// Frame cost of the renderer: a table of 1,000 coins, a volley of 500 discs,
// 20 world labels and the screens (a dozen rects and texts). Reports the draw
// calls of a frame and the CPU milliseconds spent building it (sorting, vertex
// building and uploads: the measured iteration time, cpu_ms_build), and apart
// from it the time spent issuing the draw calls (cpu_ms_submit), which on a
// software driver includes its vertex stage. The GPU is waited for outside both.
#include "platform/core/CanvasScaler.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/TextLabel.h"
#include "platform/render/gl/FontAtlas.h"
#include "platform/render/gl/InstanceBatcher.h"
#include "platform/render/gl/OverlayBuilder.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/Window.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"
#include "platform/ui/ScreenText.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace dr;

Mat4 Trs(const Vec3& p, const Quat& r, const Vec3& s) {
    return glm::translate(Mat4{1.0f}, p) * glm::mat4_cast(r) * glm::scale(Mat4{1.0f}, s);
}

// The volley moves each frame so the instance data really changes.
void PlaceDiscs(RenderFrame& frame, std::size_t firstDisc, float t) {
    for (std::size_t i = 0; i < 500; ++i) {
        const float k = static_cast<float>(i);
        const Vec3 p{std::sin(k * 0.37f + t) * 4.0f, 1.0f + std::fmod(k * 0.05f + t, 5.0f),
                     6.0f + std::cos(k * 0.21f) * 3.0f};
        frame.meshes[firstDisc + i].model =
            Trs(p, math::Euler(90.0f, k * 7.0f + t * 30.0f, 0), Vec3{0.5f, 0.04f, 0.5f});
    }
}

RenderFrame MakeFrame() {
    RenderFrame frame;
    frame.camera.position = {0, 9, -12};
    frame.camera.rotation = math::Euler(30, 0, 0);
    frame.meshes.push_back({MeshKind::Plane, {{0.55f, 0.82f, 0.5f, 1}}, Trs({0, 0, 5}, math::kIdentity, {4, 1, 4})});
    const Color gold{1.0f, 0.82f, 0.2f, 1};
    for (int i = 0; i < 1000; ++i) {
        const Vec3 p{static_cast<float>(i % 40) * 0.3f - 6.0f, 0.05f + static_cast<float>(i / 400) * 0.1f,
                     static_cast<float>((i / 40) % 10) * 0.3f - 2.0f};
        frame.meshes.push_back({MeshKind::Cylinder, {gold}, Trs(p, math::kIdentity, {0.25f, 0.02f, 0.25f})});
    }
    const Color discColors[] = {{1, 0.35f, 0.35f, 1}, {0.3f, 0.6f, 1, 1}, {0.95f, 0.95f, 0.95f, 1}};
    const std::size_t firstDisc = frame.meshes.size();
    for (int i = 0; i < 500; ++i) frame.meshes.push_back({MeshKind::Cylinder, {discColors[i % 3]}, Mat4{1.0f}});
    PlaceDiscs(frame, firstDisc, 0.0f);
    for (int i = 0; i < 20; ++i) {
        WorldText label;
        label.text = std::to_string(10 + i * 7);
        label.position = {static_cast<float>(i % 5) * 2.0f - 4.0f, 2.5f, static_cast<float>(i / 5) * 2.0f};
        label.size = 0.6f;
        label.outline = 0.08f;
        frame.worldTexts.push_back(label);
    }
    frame.lines.push_back({{{0, 0.5f, -2}, {0.5f, 1.5f, 0}, {1.5f, 2.0f, 2}, {3, 1.8f, 4}}, 0.12f, {1, 1, 1, 1}});
    for (int i = 0; i < 12; ++i) {
        const float y = 1700.0f - static_cast<float>(i) * 130.0f;
        frame.screenRects.push_back({{90, y, 900, 110}, {0.1f, 0.1f, 0.2f, 0.5f}, 40, 0, i});
        CanvasText text;
        text.text = "Row " + std::to_string(i) + ": 1234";
        text.rect = {90, y, 900, 110};
        text.fontSize = 64;
        text.sortingOrder = i;
        frame.screenTexts.push_back(text);
    }
    return frame;
}

/// Opens the hidden 540 × 960 window and its renderer; skips the benchmark
/// when there is no GLES 3.0 context.
bool OpenOffscreen(benchmark::State& state, Window& window, Renderer& renderer) {
    window.Open(540, 960, true, "bench");
    if (window.HasGl() && renderer.Init()) return true;
    state.SkipWithError("no GLES 3.0 context");
    return false;
}

void BM_RenderFrame(benchmark::State& state) {
    Log::SetConsole(false);
    Window window;
    Renderer renderer;
    if (!OpenOffscreen(state, window, renderer)) return;
    RenderFrame frame = MakeFrame();
    const RenderTarget target{window.DrawableWidth(), window.DrawableHeight(), window.Framebuffer()};
    // Warm up: the driver compiles its shader variants on first use.
    for (int i = 0; i < 3; ++i) {
        renderer.Render(frame, target);
        renderer.Finish();
    }
    double buildMs = 0, submitMs = 0;
    int frames = 0;
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        PlaceDiscs(frame, 1001, t);
        renderer.Render(frame, target);
        const Renderer::Stats& stats = renderer.LastStats();
        state.SetIterationTime(stats.cpuMsBuild / 1000.0);
        buildMs += stats.cpuMsBuild;
        submitMs += stats.cpuMsSubmit;
        ++frames;
        renderer.Finish();
        window.Swap();
    }
    state.counters["draw_calls"] = renderer.LastStats().drawCalls;
    state.counters["cpu_ms_build"] = frames ? buildMs / frames : 0.0;
    state.counters["cpu_ms_submit"] = frames ? submitMs / frames : 0.0;
    state.counters["instances"] = renderer.LastStats().instances;
    state.SetLabel(Window::BackendName(window.GetBackend()));
}
BENCHMARK(BM_RenderFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

// The same frame's CPU-only part (instance sorting and overlay geometry), with
// no GL at all: the floor under BM_RenderFrame.
void BM_BuildFrameCpu(benchmark::State& state) {
    FontAtlas font;
    if (!font.Load(FontAtlas::DefaultFontPath())) {
        state.SkipWithError("no system font");
        return;
    }
    RenderFrame frame = MakeFrame();
    InstanceBatcher batcher;
    OverlayBuilder builder;
    OverlayBatch world, screen;
    const CanvasScaler canvas(540, 960);
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        PlaceDiscs(frame, 1001, t);
        batcher.Build(frame.meshes, frame.camera);
        builder.BuildWorld(frame, font, world);
        builder.BuildScreen(frame, font, canvas, screen);
        benchmark::DoNotOptimize(batcher.Instances().data());
        benchmark::DoNotOptimize(screen.vertices.data());
    }
}
BENCHMARK(BM_BuildFrameCpu)->Unit(benchmark::kMicrosecond);

// The same kind of frame built from a Scene by SceneRenderer: 1,000 coin
// MeshRenderers, 500 discs (a root with a mesh child, moving every frame so
// their world matrices are recomputed), 20 TextLabels, an aim line and a dozen
// screen elements (image and text each) under a stretched canvas root.
// cpu_ms_scene is the walk of the scene into the draw list, cpu_ms_build the
// renderer's own CPU build after it; the measured time is their sum. The GPU
// is waited for outside it.
struct BenchScene {
    Scene scene;
    std::vector<Transform*> discs;

    BenchScene() {
        GameObject* cam = scene.CreateObject("MainCamera");
        cam->SetTag("MainCamera");
        cam->GetTransform()->SetPosition({0, 9, -12});
        cam->GetTransform()->SetRotation(math::Euler(30, 0, 0));
        cam->AddComponent<Camera>();
        GameObject* sun = scene.CreateObject("Sun");
        sun->GetTransform()->SetRotation(math::Euler(50, -30, 0));
        sun->AddComponent<Light>();
        auto mesh = [](GameObject* o, MeshType type, Color color) {
            MeshRenderer* m = o->AddComponent<MeshRenderer>();
            m->mesh = type;
            m->baseColor = color;
        };
        GameObject* ground = scene.CreateObject("Ground");
        ground->GetTransform()->SetLocalPosition({0, 0, 5});
        ground->GetTransform()->SetLocalScale({4, 1, 4});
        mesh(ground, MeshType::Plane, {0.55f, 0.82f, 0.5f, 1});
        GameObject* table = scene.CreateObject("Table");
        for (int i = 0; i < 1000; ++i) {
            GameObject* coin = scene.CreateObject("Coin", table->GetTransform());
            coin->GetTransform()->SetLocalPosition({static_cast<float>(i % 40) * 0.3f - 6.0f,
                                                    0.05f + static_cast<float>(i / 400) * 0.1f,
                                                    static_cast<float>((i / 40) % 10) * 0.3f - 2.0f});
            coin->GetTransform()->SetLocalScale({0.25f, 0.02f, 0.25f});
            mesh(coin, MeshType::Cylinder, {1.0f, 0.82f, 0.2f, 1});
        }
        const Color discColors[] = {{1, 0.35f, 0.35f, 1}, {0.3f, 0.6f, 1, 1}, {0.95f, 0.95f, 0.95f, 1}};
        for (int i = 0; i < 500; ++i) {
            GameObject* disc = scene.CreateObject("Disc");
            GameObject* body = scene.CreateObject("Mesh", disc->GetTransform());
            body->GetTransform()->SetLocalScale({0.5f, 0.04f, 0.5f});
            mesh(body, MeshType::Cylinder, discColors[i % 3]);
            discs.push_back(disc->GetTransform());
        }
        for (int i = 0; i < 20; ++i) {
            GameObject* o = scene.CreateObject("Label");
            o->GetTransform()->SetPosition(
                {static_cast<float>(i % 5) * 2.0f - 4.0f, 2.5f, static_cast<float>(i / 5) * 2.0f});
            TextLabel* label = o->AddComponent<TextLabel>();
            label->text = std::to_string(10 + i * 7);
            label->fontSize = 0.6f;
            label->faceCamera = true;
        }
        GameObject* aim = scene.CreateObject("Aim");
        aim->AddComponent<LineRenderer>()->SetPositions(
            {{0, 0.5f, -2}, {0.5f, 1.5f, 0}, {1.5f, 2.0f, 2}, {3, 1.8f, 4}});
        GameObject* ui = scene.CreateObject("UI");
        ScreenRect* canvas = ui->AddComponent<ScreenRect>();
        canvas->anchorMin = {0, 0};
        canvas->anchorMax = {1, 1};
        canvas->sizeDelta = {0, 0};
        for (int i = 0; i < 12; ++i) {
            GameObject* row = scene.CreateObject("Row", ui->GetTransform());
            ScreenRect* r = row->AddComponent<ScreenRect>();
            r->anchorMin = r->anchorMax = {0.5f, 1};
            r->anchoredPosition = {0, -200.0f - static_cast<float>(i) * 130.0f};
            r->sizeDelta = {900, 110};
            ScreenImage* image = row->AddComponent<ScreenImage>();
            image->color = {0.1f, 0.1f, 0.2f, 0.5f};
            image->cornerRadius = 40;
            row->AddComponent<ScreenText>()->text = "Row " + std::to_string(i) + ": 1234";
        }
    }
    void MoveDiscs(float t) {
        for (std::size_t i = 0; i < discs.size(); ++i) {
            const float k = static_cast<float>(i);
            discs[i]->SetPositionAndRotation({std::sin(k * 0.37f + t) * 4.0f, 1.0f + std::fmod(k * 0.05f + t, 5.0f),
                                              6.0f + std::cos(k * 0.21f) * 3.0f},
                                             math::Euler(90.0f, k * 7.0f + t * 30.0f, 0));
        }
    }
};

void BM_SceneFrame(benchmark::State& state) {
    Log::SetConsole(false);
    Window window;
    Renderer renderer;
    if (!OpenOffscreen(state, window, renderer)) return;
    BenchScene bench;
    SceneRenderer sceneRenderer;
    sceneRenderer.AttachRenderer(&renderer);
    sceneRenderer.AttachFont(&renderer.Font()); // labels laid out on the screen, as the game draws them
    RenderFrame frame;
    const RenderTarget target{window.DrawableWidth(), window.DrawableHeight(), window.Framebuffer()};
    for (int i = 0; i < 3; ++i) {
        sceneRenderer.Build(bench.scene, target.width, target.height, frame);
        renderer.Render(frame, target);
        renderer.Finish();
    }
    double sceneMs = 0, buildMs = 0;
    int frames = 0;
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        bench.MoveDiscs(t);
        sceneRenderer.Build(bench.scene, target.width, target.height, frame);
        renderer.Render(frame, target);
        const double scene = sceneRenderer.LastStats().buildMs;
        const double build = renderer.LastStats().cpuMsBuild;
        state.SetIterationTime((scene + build) / 1000.0);
        sceneMs += scene;
        buildMs += build;
        ++frames;
        renderer.Finish();
        window.Swap();
    }
    state.counters["draw_calls"] = renderer.LastStats().drawCalls;
    state.counters["cpu_ms_scene"] = frames ? sceneMs / frames : 0.0;
    state.counters["cpu_ms_build"] = frames ? buildMs / frames : 0.0;
    state.counters["cpu_ms_total"] = frames ? (sceneMs + buildMs) / frames : 0.0;
    state.counters["instances"] = renderer.LastStats().instances;
    state.counters["objects"] = sceneRenderer.LastStats().objectsVisited;
    state.SetLabel(Window::BackendName(window.GetBackend()));
}
BENCHMARK(BM_SceneFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

// Only the walk of the scene into the draw list, without GL and without moving
// anything (world matrices stay cached): the floor of cpu_ms_scene. /1 lays
// the labels out on the screen as the game's drawing does (/0: drawn in the
// world), so the difference is the layout's cost.
void BM_SceneWalk(benchmark::State& state) {
    BenchScene bench;
    SceneRenderer sceneRenderer;
    static FontAtlas font;
    if (state.range(0) && !font.Loaded()) font.Load(FontAtlas::DefaultFontPath());
    if (state.range(0)) sceneRenderer.AttachFont(&font);
    RenderFrame frame;
    for (auto _ : state) {
        sceneRenderer.Build(bench.scene, 540, 960, frame);
        benchmark::DoNotOptimize(frame.meshes.data());
    }
    state.counters["labels"] = static_cast<double>(sceneRenderer.Labels().size());
}
BENCHMARK(BM_SceneWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
