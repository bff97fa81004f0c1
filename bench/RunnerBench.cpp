// Frames of a runner level. BM_RunnerFrame: the game scene with runner level 4, the runner
// standing at its firing point with a stack of 200 objects, firing while the
// finger is held at the targets; the shot objects fly as bodies.
// BM_RunnerStack: pick-ups met one by one. BM_RunnerPickups: a level that
// lays many pick-ups close together.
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

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

/// The game scene with runner level 4 (or `level`), three frames in and
/// playing; null (with the benchmark skipped) when it cannot be loaded.
dr::PlayerMain* StartRunnerLevel(benchmark::State& state, dr::Scene& scene,
                                 std::shared_ptr<const dr::Template> level = nullptr) {
    using namespace dr;
    Engine::Reset();
    Assets::SetRoot(DR_TEST_ASSETS);
    Engine::InstallInto(scene);
    Input::Pointer().Reset();
    scene.GetHooks().input = [] { Input::Pointer().BeginFrame(); };
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    LevelManager::LevelTemplateOverride = level ? level : Assets::LoadTemplate("LevelsPrefab/Level4");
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

namespace {

/// Runner level 4 with `count` more pick-ups (copies of its first), laid in
/// rows of nine half a unit apart from the start of the path on (past its
/// end when there are many): each overlaps about fifteen others.
std::shared_ptr<const dr::Template> LevelWithPickups(int count) {
    std::ifstream in(std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level4.json");
    nlohmann::json level = nlohmann::json::parse(in, nullptr, false);
    std::vector<nlohmann::json*> open{&level};
    nlohmann::json* items = nullptr;
    while (!open.empty() && !items) {
        nlohmann::json* o = open.back();
        open.pop_back();
        if (o->value("name", std::string()) == "Items") items = o;
        if (o->contains("children"))
            for (auto& c : (*o)["children"]) open.push_back(&c);
    }
    if (!items || (*items)["children"].empty()) return nullptr;
    const nlohmann::json first = (*items)["children"][0];
    for (int i = 0; i < count; ++i) {
        nlohmann::json p = first;
        p["name"] = "P" + std::to_string(i);
        p["position"] = {-4 + i % 9, 0.8, 2 + 0.5 * (i / 9)};
        (*items)["children"].push_back(std::move(p));
    }
    std::string error;
    return dr::Template::Parse(std::move(level), "Level4+pickups", error);
}

} // namespace

// Starting a runner level that lays state.range(0) pick-ups close together
// and playing its first second: the level is built, its bodies made and their
// pairs found, and the runner walks through the first of them. What it costs
// per pick-up should not grow with their number.
static void BM_RunnerPickups(benchmark::State& state) {
    using namespace dr;
    const int pickups = static_cast<int>(state.range(0));
    const auto level = LevelWithPickups(pickups);
    if (!level) {
        state.SkipWithError("runner level 4 could not be extended");
        return;
    }
    size_t bodies = 0;
    for (auto _ : state) {
        Scene scene;
        PlayerMain* runner = StartRunnerLevel(state, scene, level);
        if (!runner) return;
        runner->SetFollowing(true);
        for (int frame = 0; frame < 60; ++frame) scene.RunFrame(1.0f / 60.0f);
        bodies = PhysicsSystem::Get().World().BodyCount();
        state.PauseTiming();
        EndRunnerLevel(scene);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pickups);
    state.counters["bodies"] = static_cast<double>(bodies);
}
BENCHMARK(BM_RunnerPickups)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
