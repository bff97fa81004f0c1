// Engine core costs: per-frame dispatch, template cloning, sequence resumption.
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"

#include <benchmark/benchmark.h>

namespace {

// Measures three engine costs: stepping many components in a frame, cloning a template and
// resuming sequences. They share one component whose Update does nothing, so the figures show the
// engine's own overhead rather than work done in a step. Each benchmark resets the global clock
// and uses a scene of its own, and the sequence benchmark also clears the shared scheduler around
// its timed frames.
class EmptyStep : public dr::Component {
  public:
    int counter = 0;
    float speed = 1;
    dr::Ref<dr::GameObject> target;
    void Update() override {}
};

} // namespace

// The JSON built in BM_TemplateClone uses these keys, so a renamed key has to change in both
// places.
DR_COMPONENT(EmptyStep) {
    t.Field("counter", &EmptyStep::counter);
    t.Field("speed", &EmptyStep::speed);
    t.Field("target", &EmptyStep::target);
}

// 10,000 active components with an empty per-frame step: ns per component.
static void BM_FrameDispatch(benchmark::State& state) {
    dr::Time::Reset();
    dr::Scene scene;
    const int n = 10000;
    for (int i = 0; i < n / 10; ++i) {
        dr::GameObject* o = scene.CreateObject("O");
        for (int k = 0; k < 10; ++k) o->AddComponent<EmptyStep>();
    }
    scene.RunFrame(1.0f / 60.0f); // starts
    for (auto _ : state) scene.RunFrame(1.0f / 60.0f);
    // An inverted rate is elapsed seconds divided by the value, and the 1e-9 turns that into
    // nanoseconds. For example, 100 frames in 0.01 s give 0.01 / (100 * 10000 * 1e-9) = 10 ns per
    // component.
    state.counters["ns_per_component"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * 1e-9,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameDispatch)->Unit(benchmark::kMicrosecond);

// A 20-object template with 30 components (each with a few fields and a reference).
static void BM_TemplateClone(benchmark::State& state) {
    dr::Time::Reset();
    nlohmann::json root = {{"name", "Root"}, {"children", nlohmann::json::array()}};
    int comps = 0;
    for (int i = 0; i < 19; ++i) {
        nlohmann::json child = {{"name", "C" + std::to_string(i)}, {"position", {i, 0, 0}}};
        // The first 11 children get two components and the other 8 get one, 22 + 8 = 30; the root
        // has none.
        int k = i < 11 ? 2 : 1;
        for (int j = 0; j < k; ++j, ++comps)
            child["components"].push_back(
                {{"type", "EmptyStep"}, {"counter", i}, {"speed", 2.5}, {"target", {{"ref", "C0"}}}});
        root["children"].push_back(child);
    }
    std::string error;
    auto t = dr::Template::Parse(root, "bench.json", error);
    if (!t) {
        state.SkipWithError(error.c_str());
        return;
    }
    dr::Scene scene;
    for (auto _ : state) {
        dr::GameObject* o = t->Instantiate(scene);
        benchmark::DoNotOptimize(o);
        // The clone is removed off the clock, so each iteration instantiates into an emptied
        // scene.
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
    }
    state.counters["components"] = comps;
    state.counters["us_per_clone"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TemplateClone)->Unit(benchmark::kMicrosecond);

namespace {
// Never finishes by itself, and writes through the pointer at each resumption, so the counter must
// outlive the sequence.
dr::Sequence Waiter(long* resumes) {
    for (;;) {
        co_await dr::Wait(0.1f);
        ++*resumes;
    }
}
} // namespace

// 10,000 sequences each waiting 0.1 s, stepped for 1 s of game time: ns per resumption.
static void BM_SequenceResume(benchmark::State& state) {
    long resumes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dr::Time::Reset();
        dr::SequenceScheduler::Get().Clear();
        dr::Scene scene;
        dr::GameObject* o = scene.CreateObject("Owner");
        auto* c = o->AddComponent<EmptyStep>();
        for (int i = 0; i < 10000; ++i) c->StartSequence(Waiter(&resumes));
        state.ResumeTiming();
        for (int f = 0; f < 60; ++f) scene.RunFrame(1.0f / 60.0f);
        state.PauseTiming();
        // Drops the endless sequences while their owner and scene still exist.
        dr::SequenceScheduler::Get().Clear();
        state.ResumeTiming();
    }
    state.counters["resumptions"] = static_cast<double>(resumes) / static_cast<double>(state.iterations());
    // Divides by the resumptions actually counted over all iterations, so the figure holds even if
    // waits round up to a later frame.
    state.counters["ns_per_resumption"] = benchmark::Counter(static_cast<double>(resumes) * 1e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequenceResume)->Unit(benchmark::kMillisecond);
