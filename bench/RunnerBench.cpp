// A frame of a runner level: the game scene with runner level 4, the runner
// standing at its firing point with a stack of 200 objects, firing while the
// finger is held at the targets; the shot objects fly as bodies.
#include "match/GameManager.h"
#include "match/LevelManager.h"
#include "platform/anim/SplineFollower.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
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

// Loads a game scene with a runner level, puts the runner at a fixed spot in firing mode and times
// single simulated frames while one pointer stays down. Each pass compares the stack count before
// and after the frame to tell whether a shot left the stack, and remembers the shot objects so
// they can be destroyed later. The refill runs with the timer paused. The engine, input and level
// override are shared static state, so they are set before the scene is instantiated and cleared
// after the loop.
static void BM_RunnerFrame(benchmark::State& state) {
    using namespace dr;
    Engine::Reset();
    Assets::SetRoot(DR_TEST_ASSETS);
    Scene scene;
    Engine::InstallInto(scene);
    Input::Pointer().Reset();
    scene.GetHooks().input = [] { Input::Pointer().BeginFrame(); };
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    LevelManager::LevelTemplateOverride = Assets::LoadTemplate("LevelsPrefab/Level4");
    if (!sceneTemplate || !LevelManager::LevelTemplateOverride || !sceneTemplate->InstantiateScene(scene)) {
        state.SkipWithError("the game scene or runner level 4 could not be loaded");
        return;
    }
    for (int i = 0; i < 3; ++i) scene.RunFrame(1.0f / 60.0f);
    PlayerMain* runner = PlayerMain::Instance.Get();
    GameManager* gm = GameManager::Instance.Get();
    if (!runner || !runner->SF || !gm) {
        state.SkipWithError("no runner in level 4");
        return;
    }
    gm->currentGameState = GameStat::PLAYING;
    scene.RunFrame(1.0f / 60.0f);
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
        // Taken before the frame, because a fired object is no longer on the stack afterwards. It
        // is a candidate until the count shows a shot.
        if (!runner->StackedObjects.empty()) fired.emplace_back(runner->StackedObjects.back());
        scene.RunFrame(1.0f / 60.0f);
        if (runner->StackCount() < before) {
            ++shots;
        } else if (!fired.empty()) {
            // The count did not drop, so the candidate is still stacked; keeping it would let the
            // refill destroy an object in use.
            fired.pop_back();
        }
        // First true at 149, where the refill asks Addbulk for 200 - 149 - 1 = 50.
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
    Input::Pointer().Reset();
    // The override is static and would otherwise carry this level into whatever runs next in the
    // process.
    LevelManager::LevelTemplateOverride = nullptr;
    scene.Clear();
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
}
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
