// BM_GameFrame's scene in the browser: the game scene with 1,000 coins on the
// machine's table and 500 discs flying through gates. Times each frame's game
// logic with performance.now() (nothing is drawn) and prints one line,
//   gameframe {"frames":N,"mean_ms":M,"median_ms":D,"coins":C,"bodies":B}
// which tests/web/bench_frame.mjs reads beside the native benchmark.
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

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

int main(int argc, char** argv) {
    using namespace dr;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    Time::Reset();
    Assets::SetRoot("/assets");
    Scene scene;
    PhysicsSystem::Get().InstallInto(scene);
    TweenManager::InstallInto(scene);
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    auto coin = Assets::LoadTemplate("Prefabs/Coins/Small");
    auto disc = Assets::LoadTemplate("Prefabs/Disc");
    auto block = Assets::LoadTemplate("Prefabs/Course/SpinnerBlock2");
    if (!sceneTemplate || !coin || !disc || !block || !sceneTemplate->InstantiateScene(scene)) {
        std::printf("gameframe {\"error\":\"the game scene or its templates could not be loaded\"}\n");
        return 1;
    }
    for (int i = 0; i < 5; ++i) scene.RunFrame(1.0f / 60.0f);
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    if (!machine || !machine->coinParent) {
        std::printf("gameframe {\"error\":\"no coin machine in the scene\"}\n");
        return 1;
    }
    Transform* parent = machine->coinParent.Get();
    const Vec3 origin = parent->GetPosition();
    int coins = 0;
    for (int layer = 0; layer < 3 && coins < 1000; ++layer)
        for (int x = 0; x < 19 && coins < 1000; ++x)
            for (int z = 0; z < 20 && coins < 1000; ++z, ++coins) {
                const Vec3 p =
                    origin + Vec3{-9.0f + x + (layer % 2) * 0.5f, 0.2f + 0.25f * layer, -10.0f + z + (layer % 2) * 0.5f};
                Instantiate(coin.get(), p, math::kIdentity, parent);
            }
    Transform* course = scene.CreateObject("BenchCourse")->GetTransform();
    for (int i = 0; i < 10; ++i) Instantiate(block.get(), Vec3{-60.0f, 0, 10.0f + 18.0f * i}, math::kIdentity, course);
    for (int i = 0; i < 500; ++i) {
        GameObject* d =
            Instantiate(disc.get(), Vec3{-60.0f + (i % 10) * 0.5f - 2.5f, 3.0f, 0.4f * i}, math::kIdentity, course);
        d->AddComponent<BenchDiscMover>();
    }
    for (int i = 0; i < 120; ++i) scene.RunFrame(1.0f / 60.0f); // let the table settle

    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t0 = emscripten_get_now(); // performance.now()
        scene.RunFrame(1.0f / 60.0f);
        ms.push_back(emscripten_get_now() - t0);
    }
    double sum = 0;
    for (double v : ms) sum += v;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("gameframe {\"frames\":%d,\"mean_ms\":%.4f,\"median_ms\":%.4f,\"min_ms\":%.4f,\"coins\":%zu,"
                "\"bodies\":%zu}\n",
                frames, sum / frames, sorted[sorted.size() / 2], sorted.front(), static_cast<size_t>(parent->ChildCount()),
                static_cast<size_t>(PhysicsSystem::Get().World().BodyCount()));
    std::fflush(stdout);
    scene.Clear();
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
    return 0;
}
