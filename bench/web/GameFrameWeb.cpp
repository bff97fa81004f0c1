// BM_GameFrame's scene in the browser: the game scene with 1,000 coins on the
// machine's table and 500 discs flying through gates. Times each frame's game
// logic with performance.now() (nothing is drawn) and prints one line,
//   gameframe {"frames":N,"mean_ms":M,"median_ms":D,"coins":C,"bodies":B}
// which tests/web/bench_frame.mjs reads beside the native benchmark.
#include "../GameFrameScene.h"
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

using dr::bench::BenchDiscMover;
DR_COMPONENT(BenchDiscMover) {}

int main(int argc, char** argv) {
    using namespace dr;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    Time::Reset();
    Assets::SetRoot("/assets");
    Scene scene;
    PhysicsSystem::Get().InstallInto(scene);
    TweenManager::InstallInto(scene);
    std::string error;
    Transform* parent = bench::BuildGameFrameScene(scene, error);
    if (!parent) {
        std::printf("gameframe {\"error\":\"%s\"}\n", error.c_str());
        return 1;
    }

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
                frames, sum / frames, sorted[sorted.size() / 2], sorted.front(),
                static_cast<size_t>(parent->ChildCount()),
                static_cast<size_t>(PhysicsSystem::Get().World().BodyCount()));
    std::fflush(stdout);
    scene.Clear();
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
    return 0;
}
