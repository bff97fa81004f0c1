#pragma once
// A small game world built in code for the course, coin machine and effect
// tests: a scene with tweens and physics, the manager slots filled with
// components on inactive holder objects (so they keep still), a chain of
// players, in-memory templates and captured log lines.
#include "EngineTest.h"
#include "coinmachine/ScoreManager.h"
#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "launcher/Player.h"
#include "match/GameManager.h"
#include "match/LevelDetails.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/Prefs.h"
#include "presentation/EffectManager.h"
#include "presentation/HapticManager.h"
#include "presentation/UiManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace dr::test {

class CourseFixture : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::InstallInto(scene);
        errors.clear();
        infos.clear();
        lines.clear();
        Log::SetSink([this](LogLevel level, std::string_view text) {
            (level == LogLevel::Error ? errors : infos).emplace_back(text);
            lines.emplace_back(text);
        });

        Template("Test/Disc", {{"name", "Disc"},
                               {"tag", "Player"},
                               {"components",
                                {{{"type", "FireBall"}},
                                 {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.2}},
                                 {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}}}}});

        holder = scene.CreateObject("Managers", nullptr, false);
        gm = holder->AddComponent<GameManager>();
        gm->isDebugEnable = true;
        gm->currentGameState = GameStat::PLAYING;
        GameManager::Instance = gm;
        launcher = holder->AddComponent<HammerController>();
        launcher->FireBallPrefab = TemplateRef("Test/Disc");
        launcher->YPos = 0.2f;
        launcher->BallYOffset = Vec3{1, 0.5f, 2};
        launcher->RowCount = 5;
        HammerController::Instance = launcher;
        gm->playerHammer = launcher;
        ui = holder->AddComponent<UiManager>();
        UiManager::Instance = ui;
        haptics = holder->AddComponent<HapticManager>();
        HapticManager::Instance = haptics;
        wallet = holder->AddComponent<ScoreManager>();
        ScoreManager::Instance = wallet;
    }

    void TearDown() override {
        scene.Clear();
        EngineTest::TearDown();
    }

    /// Registers an in-memory template under an asset path.
    std::shared_ptr<const dr::Template> Template(const std::string& path, const nlohmann::json& json) {
        std::string error;
        auto t = dr::Template::Parse(json, path + ".json", error);
        EXPECT_TRUE(t) << error;
        Assets::Override(path, t);
        return t;
    }

    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene.RunFrame(dt);
    }
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

    /// A player of the chain at `at`, with a hand and an active disc parent.
    Player* AddPlayer(Vec3 at) {
        GameObject* o = scene.CreateObject("Player" + std::to_string(gm->allPlayers.size()));
        o->GetTransform()->SetPosition(at);
        Player* p = o->AddComponent<Player>();
        p->HandParent = scene.CreateObject("Hand", o->GetTransform())->GetTransform();
        p->DiscParentTrans = scene.CreateObject("Discs", o->GetTransform())->GetTransform();
        gm->allPlayers.emplace_back(o->GetTransform());
        return p;
    }

    /// A disc object with a FireBall and a trigger sphere, tagged Player.
    FireBall* MakeDisc(const std::string& name = "Disc", Vec3 at = Vec3{0, 0, 0}) {
        GameObject* o = scene.CreateObject(name);
        o->SetTag("Player");
        o->GetTransform()->SetPosition(at);
        auto* c = o->AddComponent<SphereCollider>();
        c->radius = 0.2f;
        c->SetTrigger(true);
        return o->AddComponent<FireBall>();
    }
    /// A flying disc: listed in the launcher's balls.
    FireBall* FlyingDisc(const std::string& name = "Disc") {
        FireBall* d = MakeDisc(name);
        launcher->balls.emplace_back(d);
        return d;
    }
    static Collider* ColliderOf(Component* c) { return c->GetGameObject()->GetComponent<Collider>(); }

    /// Delivers a trigger entry the way the engine does: only to active, enabled components.
    static void Enter(Component* piece, Component* entering) {
        if (piece->IsDestroyed() || !piece->IsActiveAndEnabled()) return;
        piece->OnTriggerEnter(ColliderOf(entering));
    }

    int LiveCount(const std::vector<Ref<FireBall>>& list) const {
        return static_cast<int>(
            std::count_if(list.begin(), list.end(), [](const Ref<FireBall>& r) { return bool(r); }));
    }
    bool Logged(const std::vector<std::string>& where, const std::string& line) const {
        return std::find(where.begin(), where.end(), line) != where.end();
    }

    Scene scene;
    GameObject* holder = nullptr;
    GameManager* gm = nullptr;
    HammerController* launcher = nullptr;
    UiManager* ui = nullptr;
    HapticManager* haptics = nullptr;
    ScoreManager* wallet = nullptr;
    std::vector<std::string> errors, infos, lines;
};

} // namespace dr::test
