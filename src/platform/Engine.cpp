/*
 * Sets up, hooks in and clears the process-wide services of a run. Engine keeps no state of its
 * own: its methods act on shared singletons, so whatever one run leaves there is seen by the next
 * until something clears it. Stop ends a run together with its scene, while Reset also restores
 * settings, counts and stores.
 */
#include "platform/Engine.h"

#include "platform/anim/TweenManager.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/input/Input.h"
#include "platform/input/PointerInput.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/store/DataDirectory.h"
#include "platform/store/Prefs.h"

namespace dr {

// PhysicsSystem::Get() builds a PhysicsWorld on its first use, so the engine has to be constructed
// before anything calls it.
Engine::Engine() { PhysicsWorld::InstallMemoryArena(); }

void Engine::Start(const EngineConfig& config) {
    DataDirectory::Result dir = DataDirectory::Resolve(config.dataDir);
    // A failed folder does not end the start-up: preferences and analytics are given no path, and
    // the remaining services are set up as usual.
    if (!dir.Ok()) {
        Log::EngineError(dir.error + "; the game keeps its values in memory only");
    } else {
        Prefs::Store().Open(dir.path);
        AnalyticsReporter::Get().SetDataDir(dir.path);
    }
    // Headless runs have no device to shake; impacts are still counted and traced.
    if (!config.deviceHaptics) Haptics::Get().SetBackend(nullptr);
    Random::Seed(config.seed);
    Assets::SetRoot(config.assetsRoot);
    Screen::width = config.screenWidth;
    Screen::height = config.screenHeight;
    Time::Reset();
}

void Engine::InstallInto(Scene& scene) {
    // This wraps the scene's existing fixed-step hook, so installing twice into one scene would
    // step physics twice per fixed step.
    PhysicsSystem::Get().InstallInto(scene);
    TweenManager::InstallInto(scene);
}

void Engine::OnSceneReload() {
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
}

void Engine::Stop(Scene& scene) {
    // The sink and observers come off first, so whatever the clearing below reports no longer
    // reaches them.
    Log::SetSink(nullptr);
    AnalyticsReporter::Get().SetObserver(nullptr);
    Haptics::Get().SetObserver(nullptr);
    Audio::Get().SetObserver(nullptr);
    Audio::Get().CloseDevice();
    // The scene goes before the physics reset, so that colliders leaving with it can still give
    // back their bodies to the world that made them.
    scene.Clear();
    TweenManager::Get().Clear();
    SequenceScheduler::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
}

void Engine::Reset() {
    Log::SetSink(nullptr);
    Log::SetConsole(true);
    Log::SetEnabled(true);
    Log::SetForceEnabled(false);
    Time::Reset();
    // The size, the seed of 1 and the "assets" folder repeat the defaults of EngineConfig; keep
    // them equal.
    Screen::width = 540;
    Screen::height = 960;
    Random::Seed(1);
    SequenceScheduler::Get().Clear();
    TweenManager::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
    Haptics::Get().SetBackend(nullptr);
    Haptics::Get().ResetCounts();
    Haptics::Get().SetObserver(nullptr);
    Audio::Get().CloseDevice();
    Audio::Get().SetObserver(nullptr);
    Audio::Get().ResetCounts();
    AnalyticsReporter::Get().ClearEvents();
    AnalyticsReporter::Get().SetDataDir("");
    AnalyticsReporter::Get().SetObserver(nullptr);
    Prefs::Reset();
    Assets::SetRoot("assets");
    Assets::ClearOverrides();
    Input::Pointer().Reset();
}

} // namespace dr
