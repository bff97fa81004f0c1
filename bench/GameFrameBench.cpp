// A full headless frame of the game: the game scene with 1,000 coins on the
// machine's table, the pusher moving, and 500 discs flying through gates.
#include "coinmachine/CoinDozerP.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"

#include "GameFrameScene.h"
#include "platform/Engine.h"

#include <benchmark/benchmark.h>

using dr::bench::BenchDiscMover;
// Times whole engine frames on the populated scene that BuildGameFrameScene sets up. The disc
// mover is registered with no fields, so its speed and range keep their defaults. The engine is
// reset, given its asset root and installed into the scene before anything is built.
DR_COMPONENT(BenchDiscMover) {}

static void BM_GameFrame(benchmark::State& state) {
    using namespace dr;
    Engine::Reset();
    Assets::SetRoot(DR_TEST_ASSETS);
    Scene scene;
    Engine::InstallInto(scene);
    std::string error;
    Transform* parent = bench::BuildGameFrameScene(scene, error);
    if (!parent) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The scene is not rebuilt between iterations, so the timed frames follow one another and the
    // table keeps changing.
    for (auto _ : state) scene.RunFrame(1.0f / 60.0f);
    // Read after the last timed frame, so the counts describe the end of the run.
    state.counters["coins"] = static_cast<double>(parent->ChildCount());
    state.counters["bodies"] = static_cast<double>(PhysicsSystem::Get().World().BodyCount());
    state.counters["awake"] = static_cast<double>(PhysicsSystem::Get().World().AwakeBodyCount());
    scene.Clear();
    // These services are shared across benchmarks and are emptied separately from the scene.
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
