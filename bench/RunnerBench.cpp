// Frames of a runner level. BM_RunnerFrame: the game scene with runner level 4, the runner
// standing at its firing point with a stack of 200 objects, firing while the
// finger is held at the targets; the shot objects fly as bodies.
#include "match/GameManager.h"
#include "match/LevelManager.h"
#include "match/TagHandler.h"
#include "platform/anim/SplineFollower.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "runner/PlayerMain.h"
#include "runner/StackItem.h"

#include "platform/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

/// The game scene with runner level 4, three frames in and playing; null
/// (with the benchmark skipped) when it cannot be loaded.
dr::PlayerMain* StartRunnerLevel(benchmark::State& state, dr::Scene& scene) {
    using namespace dr;
    Engine::Reset();
    Assets::SetRoot(DR_TEST_ASSETS);
    Engine::InstallInto(scene);
    Input::Pointer().Reset();
    scene.GetHooks().input = [] { Input::Pointer().BeginFrame(); };
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    LevelManager::LevelTemplateOverride = Assets::LoadTemplate("LevelsPrefab/Level4");
    if (!sceneTemplate || !LevelManager::LevelTemplateOverride || !sceneTemplate->InstantiateScene(scene)) {
        state.SkipWithError("the game scene or runner level 4 could not be loaded");
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) scene.RunFrame(1.0f / 60.0f);
    PlayerMain* runner = PlayerMain::Instance.Get();
    GameManager* gm = GameManager::Instance.Get();
    if (!runner || !runner->SF || !gm) {
        state.SkipWithError("no runner in level 4");
        return nullptr;
    }
    gm->currentGameState = GameStat::PLAYING;
    scene.RunFrame(1.0f / 60.0f);
    return runner;
}

void EndRunnerLevel(dr::Scene& scene) {
    using namespace dr;
    Input::Pointer().Reset();
    LevelManager::LevelTemplateOverride = nullptr;
    scene.Clear();
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
}

} // namespace

static void BM_RunnerFrame(benchmark::State& state) {
    using namespace dr;
    Scene scene;
    PlayerMain* runner = StartRunnerLevel(state, scene);
    if (!runner) return;
    // To the firing point, 10 units before the targets.
    runner->SF->distance = 30;
    runner->SF->Place();
    runner->ModeOnFire();
    const int kStack = 200;
    runner->Addbulk(kStack - 1);
    Input::Pointer().Down(270, 400);

    std::vector<Ref<GameObject>> fired;
    int shots = 0;
    for (auto _ : state) {
        const int before = runner->StackCount();
        if (!runner->StackedObjects.empty()) fired.emplace_back(runner->StackedObjects.back());
        scene.RunFrame(1.0f / 60.0f);
        if (runner->StackCount() < before) {
            ++shots;
        } else if (!fired.empty()) {
            fired.pop_back();
        }
        if (runner->StackCount() < kStack - 50) {
            // Keep the stack between 150 and 200 and the flying objects at most 50.
            state.PauseTiming();
            for (auto& o : fired)
                if (GameObject* g = o.Get()) Destroy(g);
            fired.clear();
            runner->Addbulk(kStack - runner->StackCount() - 1);
            runner->ModeOnFire();
            state.ResumeTiming();
        }
    }
    state.counters["stack"] = static_cast<double>(runner->StackCount());
    state.counters["shots"] = static_cast<double>(shots);
    state.counters["bodies"] = static_cast<double>(PhysicsSystem::Get().World().BodyCount());
    EndRunnerLevel(scene);
}
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A frame of a runner level with state.range(0) pick-ups: the runner walks
// the first stretch of its path again and again, and three pick-ups (as a
// level lays them, a trigger box tagged "Item") lie in its way each frame
// until it carries them all; then the stack is emptied and it starts again. What a frame costs should not grow with
// the stack.
static void BM_RunnerStack(benchmark::State& state) {
    using namespace dr;
    Scene scene;
    PlayerMain* runner = StartRunnerLevel(state, scene);
    if (!runner) return;
    const int pickups = static_cast<int>(state.range(0));
    runner->SetFollowing(true);
    int laid = 0, most = 0;
    for (auto _ : state) {
        if (laid >= pickups && runner->StackCount() >= pickups) {
            state.PauseTiming();
            std::vector<Ref<GameObject>> carried(runner->StackedObjects.begin(), runner->StackedObjects.end());
            runner->ShootDoorMany(nullptr, runner->StackCount());
            for (auto& o : carried)
                if (GameObject* g = o.Get()) Destroy(g);
            scene.RunFrame(1.0f / 60.0f);
            laid = 0;
            state.ResumeTiming();
        }
        if (runner->SF->distance > 28) { // back, short of the firing point at 30
            runner->SF->distance = 2;
            runner->SF->Place();
        }
        const Vec3 at = runner->GetTransform()->GetPosition() + Vec3{0, 0.8f, 0.3f};
        for (int k = 0; k < 3 && laid < pickups; ++k, ++laid) {
            GameObject* item = scene.CreateObject("Pickup");
            item->SetTag(TagHandler::ItemTag);
            item->GetTransform()->SetPosition(at);
            auto* box = item->AddComponent<BoxCollider>();
            box->SetTrigger(true);
            box->size = Vec3{1.2f, 1.6f, 1.2f};
        }
        scene.RunFrame(1.0f / 60.0f);
        most = std::max(most, runner->StackCount());
    }
    state.counters["stack"] = static_cast<double>(most);
    state.counters["bodies"] = static_cast<double>(runner->StackedObjects.size());
    EndRunnerLevel(scene);
}
BENCHMARK(BM_RunnerStack)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
