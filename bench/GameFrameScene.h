#pragma once
// The scene of the game-frame benchmarks, native (GameFrameBench.cpp) and in
// the browser (web/GameFrameWeb.cpp): the game scene with 1,000 coins on the
// machine's table and 500 discs flying through a row of gate blocks.
#include "coinmachine/CoinDozerP.h"
#include "platform/core/Time.h"
#include "platform/scene/Assets.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"

#include <string>

namespace dr::bench {

/// Flies a disc along +z through the gate row and back to the start, as a volley does.
class BenchDiscMover : public Component {
  public:
    float speed = 60;
    float startZ = 0, endZ = 200;
    void Update() override {
        Transform* t = GetTransform();
        Vec3 p = t->GetPosition();
        p.z += speed * Time::deltaTime;
        if (p.z > endZ) p.z = startZ;
        t->SetPosition(p);
    }
};

/// Builds the scene into `scene` (whose engine services are installed) and
/// lets the table settle. Returns the table's coin parent, or null with
/// `error` set when the scene or its templates cannot be loaded.
inline Transform* BuildGameFrameScene(Scene& scene, std::string& error) {
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    auto coin = Assets::LoadTemplate("Prefabs/Coins/Small");
    auto disc = Assets::LoadTemplate("Prefabs/Disc");
    auto block = Assets::LoadTemplate("Prefabs/Course/SpinnerBlock2");
    if (!sceneTemplate || !coin || !disc || !block || !sceneTemplate->InstantiateScene(scene)) {
        error = "the game scene or its templates could not be loaded";
        return nullptr;
    }
    for (int i = 0; i < 5; ++i) scene.RunFrame(1.0f / 60.0f);
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    if (!machine || !machine->coinParent) {
        error = "no coin machine in the scene";
        return nullptr;
    }
    Transform* parent = machine->coinParent.Get();
    const Vec3 origin = parent->GetPosition();
    int coins = 0;
    for (int layer = 0; layer < 3 && coins < 1000; ++layer)
        for (int x = 0; x < 19 && coins < 1000; ++x)
            for (int z = 0; z < 20 && coins < 1000; ++z, ++coins) {
                const Vec3 p = origin + Vec3{-9.0f + x + (layer % 2) * 0.5f, 0.2f + 0.25f * layer,
                                             -10.0f + z + (layer % 2) * 0.5f};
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
    return parent;
}

} // namespace dr::bench
