#pragma once
// Builds the real game scene (assets/Scenes/Game) with physics and tweens, and
// drives it frame by frame with the pointer fed through the Input facade.
#include "EngineTest.h"
#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "launcher/Player.h"
#include "match/GameManager.h"
#include "match/LevelDetails.h"
#include "match/LevelManager.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/input/Input.h"
#include "platform/input/PointerInput.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "presentation/CameraAnimator.h"
#include "presentation/HapticManager.h"
#include "presentation/UiManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace dr::test {

class GameSceneTest : public EngineTest {
  protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override {
        EngineTest::SetUp();
        Random::Seed(7);
        Assets::SetRoot(DR_TEST_ASSETS);
        LevelManager::LevelTemplateOverride = nullptr;
        LevelManager::ForcedLevelTestNumber = 0;
    }

    void TearDown() override {
        SequenceScheduler::Get().Clear();
        scene.reset();
        LevelManager::LevelTemplateOverride = nullptr;
        EngineTest::TearDown();
    }

    /// Loads a level template file of tests/fixtures/match in place of the counter's template.
    void UseLevelFile(const std::string& name) {
        LevelManager::LevelTemplateOverride =
            Assets::LoadTemplateFile(std::string(DR_TEST_FIXTURES) + "/match/" + name);
        ASSERT_TRUE(LevelManager::LevelTemplateOverride) << name;
    }

    void Build() {
        scene = std::make_unique<Scene>();
        Engine::InstallInto(*scene);
        auto tmpl = Assets::LoadScene("Scenes/Game");
        ASSERT_TRUE(tmpl);
        scene->SetLoader([tmpl](Scene& s) { return tmpl->InstantiateScene(s); });
        scene->SetOnReload([] { Engine::OnSceneReload(); });
        scene->GetHooks().input = [this] {
            Input::Pointer().BeginFrame();
            if (Input::Pointer().GetPressed())
                if (Button* b = Button::HitTest(*scene, Input::Pointer().Position())) b->Press();
        };
        ASSERT_TRUE(scene->Load());
        Frame(); // Start steps: level built, starting pile made
    }

    void Frame() { scene->RunFrame(kDt); }
    void RunFor(float seconds) {
        const double end = Time::unscaledTime + seconds;
        while (Time::unscaledTime + 1e-6 < end) Frame();
    }
    /// Runs frames until pred holds; false after maxSeconds of frames.
    bool RunUntil(const std::function<bool()>& pred, float maxSeconds = 10) {
        const double end = Time::unscaledTime + maxSeconds;
        while (!pred()) {
            if (Time::unscaledTime > end) return false;
            Frame();
        }
        return true;
    }

    void Press(float x, float y) { Input::Pointer().Down(x, y); }
    void MoveTo(float x, float y) { Input::Pointer().Move(x, y); }
    void Release() { Input::Pointer().Up(); }

    /// Taps the start control and runs until play is possible.
    void StartPlay() {
        ASSERT_TRUE(Button::PressByMethodName(*scene, "TapToPlay"));
        ASSERT_TRUE(RunUntil([this] { return gm()->currentGameState == GameStat::PLAYING; }, 1));
    }

    /// A press at the screen middle, a pull straight back by `pull` pixels over a few frames, a release.
    void Throw(float pull = 200) {
        const float x = Screen::width * 0.5f, y = Screen::height * 0.5f;
        Press(x, y);
        Frame();
        for (int i = 1; i <= 5; ++i) {
            MoveTo(x, y - pull * static_cast<float>(i) / 5.0f);
            Frame();
        }
        Release();
        Frame();
    }

    GameManager* gm() const { return GameManager::Instance.Get(); }
    HammerController* hammer() const { return HammerController::Instance.Get(); }
    UiManager* ui() const { return UiManager::Instance.Get(); }
    Player* PlayerAt(int k) const { return gm()->allPlayers.at(static_cast<size_t>(k))->GetComponent<Player>(); }
    GameObject* Obj(const std::string& path) const { return scene->Find(path); }

    std::unique_ptr<Scene> scene;
};

} // namespace dr::test
