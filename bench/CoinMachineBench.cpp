// The coin machine's table: save then load of a table of N coins (the stored
// text written and parsed, every table coin destroyed and cloned again from its
// template with a rigid body and a collider), on the in-memory preference store.
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/Coinvalue.h"
#include "launcher/HammerController.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/Prefs.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace dr;

void RegisterCoin(const char* path, int kind) {
    const nlohmann::json json = {{"name", "Coin"},
                                 {"tag", "Player"},
                                 {"scale", {1.5, 0.2, 1.5}},
                                 {"components",
                                  {{{"type", "FireBall"}},
                                   {{"type", "Coinvalue"}, {"index", kind}, {"cValue", kind == 2 ? 10 : kind + 1}},
                                   {{"type", "CylinderCollider"}, {"radius", 0.5}, {"height", 0.2}},
                                   {{"type", "Rigidbody"}, {"isKinematic", true}}}}};
    std::string error;
    Assets::Override(path, Template::Parse(json, std::string(path) + ".json", error));
}

void BM_DozerSaveLoad(benchmark::State& state) {
    Log::SetConsole(false);
    Time::Reset();
    Prefs::Reset();
    PhysicsSystem::Get().ResetWorld();
    {
        Scene scene;
        PhysicsSystem::Get().InstallInto(scene);
        RegisterCoin("Bench/CoinSmall", 0);
        RegisterCoin("Bench/CoinMedium", 1);
        RegisterCoin("Bench/CoinLarge", 2);
        GameObject* managers = scene.CreateObject("Managers", nullptr, false);
        auto* launcher = managers->AddComponent<HammerController>();
        launcher->FireCoinPrefab = TemplateRef("Bench/CoinSmall");
        launcher->FireCoinMediumPrefab = TemplateRef("Bench/CoinMedium");
        launcher->FireCoinLargePrefab = TemplateRef("Bench/CoinLarge");
        HammerController::Instance = launcher;
        GameObject* machineObject = scene.CreateObject("Machine");
        auto* machine = machineObject->AddComponent<CoinDozerP>();
        Transform* table = scene.CreateObject("Coins", machineObject->GetTransform())->GetTransform();
        machine->coinParent = table;

        // A full table of 24 x 30 units: N coins of all kinds lying side by side in
        // layers of 20 x 25, a little out of line and turned at random.
        Random::Seed(11);
        std::vector<Gtransform> records;
        for (int64_t i = 0; i < state.range(0); ++i) {
            Gtransform r;
            const int layer = static_cast<int>(i / 500), cell = static_cast<int>(i % 500);
            r.position = Vec3{-11.4f + 1.2f * static_cast<float>(cell % 20) + Random::Range(-0.05f, 0.05f),
                              0.1f + 0.25f * static_cast<float>(layer),
                              -14.4f + 1.2f * static_cast<float>(cell / 20) + Random::Range(-0.05f, 0.05f)};
            r.rotation = Vec3{Random::Range(0.0f, 5.0f), Random::Range(0.0f, 359.0f), Random::Range(0.0f, 5.0f)};
            r.coinType = static_cast<int>(i % 3);
            records.push_back(r);
        }
        CoinDozerP::SetDozerData(CoinTableFormat::Write(records));
        machine->LoadCoins();
        scene.RunFrame(1.0f / 60.0f);

        for (auto _ : state) {
            machine->SaveData();
            machine->LoadCoins();
            state.PauseTiming();
            scene.RunFrame(1.0f / 60.0f); // frees the destroyed coins; not part of the figure
            state.ResumeTiming();
        }
        if (table->ChildCount() != state.range(0)) state.SkipWithError("the table lost coins");
        state.counters["bytes"] = static_cast<double>(CoinDozerP::DozerData().size());
        scene.Clear();
        SequenceScheduler::Get().Clear();
    }
    PhysicsSystem::Get().ResetWorld();
    Prefs::Reset();
    Assets::ClearCache();
}
BENCHMARK(BM_DozerSaveLoad)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

/// The stored text alone: write then parse N records (no scene work).
void BM_DozerJson(benchmark::State& state) {
    dr::Random::Seed(11);
    std::vector<dr::Gtransform> records(static_cast<size_t>(state.range(0)));
    for (auto& r : records) {
        r.position =
            dr::Vec3{dr::Random::Range(-4.0f, 4.0f), dr::Random::Range(0.0f, 1.5f), dr::Random::Range(-5.0f, 5.0f)};
        r.rotation = dr::Vec3{dr::Random::Range(0.0f, 359.0f), dr::Random::Range(0.0f, 359.0f), 0};
    }
    for (auto _ : state) {
        std::string error;
        auto back = dr::CoinTableFormat::Read(dr::CoinTableFormat::Write(records), error);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_DozerJson)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
