// Frame cost of the renderer: a table of 1,000 coins, a volley of 500 discs,
// 20 world labels and the screens (a dozen rects and texts). Reports the draw
// calls of a frame and the CPU milliseconds spent building it (sorting, vertex
// building and uploads: the measured iteration time, cpu_ms_build), and apart
// from it the time spent issuing the draw calls (cpu_ms_submit), which on a
// software driver includes its vertex stage. The GPU is waited for outside both.
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/render/CanvasScaler.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/InstanceBatcher.h"
#include "platform/render/OverlayBuilder.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>

namespace {

using namespace dr;

Mat4 Trs(const Vec3& p, const Quat& r, const Vec3& s) {
    return glm::translate(Mat4{1.0f}, p) * glm::mat4_cast(r) * glm::scale(Mat4{1.0f}, s);
}

// The volley moves each frame so the instance data really changes.
void PlaceDiscs(RenderFrame& frame, std::size_t firstDisc, float t) {
    for (std::size_t i = 0; i < 500; ++i) {
        const float k = static_cast<float>(i);
        const Vec3 p{std::sin(k * 0.37f + t) * 4.0f, 1.0f + std::fmod(k * 0.05f + t, 5.0f), 6.0f + std::cos(k * 0.21f) * 3.0f};
        frame.meshes[firstDisc + i].model = Trs(p, math::Euler(90.0f, k * 7.0f + t * 30.0f, 0), Vec3{0.5f, 0.04f, 0.5f});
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
        ScreenText text;
        text.text = "Row " + std::to_string(i) + ": 1234";
        text.rect = {90, y, 900, 110};
        text.fontSize = 64;
        text.sortingOrder = i;
        frame.screenTexts.push_back(text);
    }
    return frame;
}

void BM_RenderFrame(benchmark::State& state) {
    Log::SetConsole(false);
    Window window;
    window.Open(540, 960, true, "bench");
    Renderer renderer;
    if (!window.HasGl() || !renderer.Init()) {
        state.SkipWithError("no GLES 3.0 context");
        return;
    }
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

} // namespace
