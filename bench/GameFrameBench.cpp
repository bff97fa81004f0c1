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

#include "platform/Engine.h"

#include <benchmark/benchmark.h>

namespace {

/// Flies a disc along +z through the gate row and back to the start, as a volley does.
class BenchDiscMover : public dr::Component {
  public:
    float speed = 60;
    float startZ = 0, endZ = 200;
    void Update() override {
        dr::Transform* t = GetTransform();
        dr::Vec3 p = t->GetPosition();
        p.z += speed * dr::Time::deltaTime;
        if (p.z > endZ) p.z = startZ;
        t->SetPosition(p);
    }
};

} // namespace

DR_COMPONENT(BenchDiscMover) {}

static void BM_GameFrame(benchmark::State& state) {
    using namespace dr;
    Engine::Reset();
    Assets::SetRoot(DR_TEST_ASSETS);
    Scene scene;
    Engine::InstallInto(scene);
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    auto coin = Assets::LoadTemplate("Prefabs/Coins/Small");
    auto disc = Assets::LoadTemplate("Prefabs/Disc");
    auto block = Assets::LoadTemplate("Prefabs/Course/SpinnerBlock2");
    if (!sceneTemplate || !coin || !disc || !block || !sceneTemplate->InstantiateScene(scene)) {
        state.SkipWithError("the game scene or its templates could not be loaded");
        return;
    }
    for (int i = 0; i < 5; ++i) scene.RunFrame(1.0f / 60.0f);
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    if (!machine || !machine->coinParent) {
        state.SkipWithError("no coin machine in the scene");
        return;
    }
    Transform* parent = machine->coinParent.Get();
    Vec3 origin = parent->GetPosition();
    int coins = 0;
    for (int layer = 0; layer < 3 && coins < 1000; ++layer)
        for (int x = 0; x < 19 && coins < 1000; ++x)
            for (int z = 0; z < 20 && coins < 1000; ++z, ++coins) {
                Vec3 p = origin +
                         Vec3{-9.0f + x + (layer % 2) * 0.5f, 0.2f + 0.25f * layer, -10.0f + z + (layer % 2) * 0.5f};
                Instantiate(coin.get(), p, math::kIdentity, parent);
            }
    // A row of ten two-gate blocks well away from the level, and 500 discs crossing them.
    Transform* course = scene.CreateObject("BenchCourse")->GetTransform();
    for (int i = 0; i < 10; ++i) Instantiate(block.get(), Vec3{-60.0f, 0, 10.0f + 18.0f * i}, math::kIdentity, course);
    for (int i = 0; i < 500; ++i) {
        GameObject* d =
            Instantiate(disc.get(), Vec3{-60.0f + (i % 10) * 0.5f - 2.5f, 3.0f, 0.4f * i}, math::kIdentity, course);
        d->AddComponent<BenchDiscMover>();
    }
    for (int i = 0; i < 120; ++i) scene.RunFrame(1.0f / 60.0f); // let the table settle
    for (auto _ : state) scene.RunFrame(1.0f / 60.0f);
    state.counters["coins"] = static_cast<double>(parent->ChildCount());
    state.counters["bodies"] = static_cast<double>(PhysicsSystem::Get().World().BodyCount());
    state.counters["awake"] = static_cast<double>(PhysicsSystem::Get().World().AwakeBodyCount());
    scene.Clear();
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
