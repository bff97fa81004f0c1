#include "app/GameApp.h"

#include "app/GameProbe.h"
#include "app/GameView.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/input/Input.h"
#include "platform/input/ReplayRecorder.h"
#include "platform/input/ReplayScript.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/store/DataDirectory.h"
#include "platform/store/Prefs.h"
#include "platform/store/TraceWriter.h"
#include "platform/ui/Button.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#ifndef DR_DEFAULT_ASSETS
#define DR_DEFAULT_ASSETS "assets"
#endif

namespace dr {

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

std::string AssetsDir(const RunnerOptions& o) {
    if (!o.assetsDir.empty()) return o.assetsDir;
    return DR_DEFAULT_ASSETS;
}

} // namespace

int GameApp::Run() {
    const RunnerOptions& opt = m_options;
    bool headless = opt.headless || !HasDisplay();

    if (!opt.logFile.empty()) Log::SetFile(opt.logFile);
    if (opt.debugLog) Log::SetForceEnabled(true);

    TraceWriter trace;
    bool tracing = false;
    if (!opt.traceFile.empty()) {
        std::string error;
        if (!trace.Open(opt.traceFile, error)) {
            std::cerr << "discrelay: " << error << "\n";
            return 2;
        }
        tracing = true;
    }
    auto traceLine = [&](nlohmann::ordered_json fields) {
        if (tracing) trace.Write(Time::frameCount, Time::unscaledTime, fields);
    };
    Log::SetSink([&](LogLevel level, std::string_view text) {
        traceLine(
            {{"kind", "log"}, {"level", level == LogLevel::Error ? "error" : "info"}, {"text", std::string(text)}});
    });

    DataDirectory::Result dir = DataDirectory::Resolve(opt.dataDir);
    if (!dir.Ok()) {
        Log::EngineError(dir.error + "; the game keeps its values in memory only");
    } else {
        Prefs::Store().Open(dir.path);
        AnalyticsReporter::Get().SetDataDir(dir.path);
    }
    AnalyticsReporter::Get().SetObserver([&](const nlohmann::ordered_json& e) { traceLine(e); });
    Haptics::Get().SetObserver([&](HapticType type) {
        traceLine({{"kind", "haptic"}, {"type", Haptics::TypeName(type)}});
    });

    // Headless runs have no device to shake; impacts are still counted and traced.
    if (headless) Haptics::Get().SetBackend(nullptr);
    Random::Seed(opt.seed);
    Assets::SetRoot(AssetsDir(opt));
    if (!opt.levelFile.empty()) {
        auto level = Assets::LoadTemplateFile(opt.levelFile);
        if (!level) {
            std::cerr << "discrelay: the level file " << opt.levelFile << " could not be loaded\n";
            return 2;
        }
        // Whatever number the level counter names, this level is built.
        for (int n = 1; n <= 1000; ++n) Assets::Override("LevelsPrefab/Level" + std::to_string(n), level);
    }

    ReplayScript replay;
    bool replaying = false;
    if (!opt.replayFile.empty()) {
        std::string error;
        if (!replay.Load(opt.replayFile, error)) {
            std::cerr << "discrelay: " << error << "\n";
            return 2;
        }
        replaying = true;
    }
    ReplayRecorder recorder;

    Screen::width = opt.width;
    Screen::height = opt.height;

    std::unique_ptr<GameView> view = MakeGameView();
    bool drawing = false;
    if (view) {
        drawing = view->Open(opt.width, opt.height, headless);
        if (!drawing) {
            if (!headless) {
                Log::EngineError("No window could be opened; running headless");
                headless = true;
            }
            view.reset();
        }
    }

    Time::Reset();
    Scene scene;
    PhysicsSystem::Get().InstallInto(scene);
    TweenManager::InstallInto(scene);
    auto sceneTemplate = Assets::LoadScene("Scenes/Game");
    if (!sceneTemplate) {
        std::cerr << "discrelay: the game scene could not be loaded from " << Assets::Root() << "\n";
        return 2;
    }
    scene.SetLoader([&](Scene& s) {
        bool ok = sceneTemplate->InstantiateScene(s);
        GameProbe::AfterSceneLoad(opt);
        return ok;
    });
    scene.SetOnReload([&] {
        TweenManager::Get().Clear();
        PhysicsSystem::Get().ResetWorld();
        traceLine({{"kind", "reload"}});
    });

    std::vector<std::string> controls;
    scene.GetHooks().input = [&] {
        Input::Pointer().BeginFrame();
        PointerInput& p = Input::Pointer();
        if (p.GetPressed()) {
            if (Button* b = Button::HitTest(scene, p.Position())) b->Press();
        }
        for (const std::string& name : controls) {
            if (!opt.recordFile.empty()) recorder.Control(Time::unscaledTime, name);
            if (!Button::PressByMethodName(scene, name))
                Log::EngineError("Replay: no active screen control bound to \"" + name + "\"");
        }
        controls.clear();
    };
    if (view) scene.GetHooks().render = [&] { view->Draw(scene); };

    scene.Load();

    std::string lastState;
    size_t nextShot = 0;
    std::vector<RunnerOptions::Shot> shots = opt.screenshots;
    std::sort(shots.begin(), shots.end(), [](auto& a, auto& b) { return a.at < b.at; });
    bool paused = false;
    bool running = true;
    long frame = 0;
    double endedAt = -1;
    auto wallStart = std::chrono::steady_clock::now();
    auto last = wallStart;
    int exitCode = 0;

    while (running) {
        double dt = opt.dt;
        if (!headless) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (dt > 0.1) dt = 0.1;
            if (dt <= 0) dt = 1e-4;
        }
        if (view && !view->Poll(Input::Pointer(), opt.recordFile.empty() ? nullptr : &recorder, [&](bool focused) {
                paused = !focused;
                if (!focused) Input::Pointer().Reset();
            }))
            break;
        if (paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        double now = static_cast<double>(frame + 1) * dt;
        if (!headless) now = Time::unscaledTime + dt;
        if (replaying) replay.Pump(now, Input::Pointer(), controls, Screen::width, Screen::height);
        scene.RunFrame(static_cast<float>(dt));
        ++frame;

        std::string state = GameProbe::StateName();
        if (state != lastState && !state.empty()) {
            traceLine({{"kind", "state"}, {"value", state}});
            lastState = state;
        }
        while (view && nextShot < shots.size() && Time::unscaledTime + 1e-9 >= shots[nextShot].at) {
            std::string error;
            if (!view->Screenshot(shots[nextShot].file, error)) Log::EngineError("Screenshot: " + error);
            ++nextShot;
        }
        if (view) view->Present();

        if (opt.frames) {
            if (frame >= *opt.frames) running = false;
        } else if (opt.seconds) {
            if (Time::unscaledTime + 1e-9 >= *opt.seconds) running = false;
        } else if (headless) {
            bool replayDone = !replaying || replay.Finished();
            if (GameProbe::LevelEnded() && replayDone && nextShot >= shots.size()) {
                if (endedAt < 0) endedAt = Time::unscaledTime;
            } else {
                endedAt = -1;
            }
            if (endedAt >= 0) running = false;
            if (Time::unscaledTime >= 600.0) running = false;
        }
    }

    if (headless && opt.dumpFile.empty() && opt.traceFile.empty())
        std::cerr << "discrelay: headless run ended after " << frame << " frames in state "
                  << (lastState.empty() ? std::string("none") : lastState) << "\n";
    if (!opt.recordFile.empty()) {
        std::string error;
        if (!recorder.Write(opt.recordFile, error)) Log::EngineError(error);
    }
    if (!opt.dumpFile.empty()) {
        nlohmann::ordered_json dump;
        dump["frames"] = frame;
        dump["time"] = Time::time;
        dump["prefs"] = Prefs::Store().Snapshot();
        GameProbe::AddToDump(dump);
        std::ofstream out(opt.dumpFile, std::ios::binary | std::ios::trunc);
        out << dump.dump(2) << "\n";
        out.flush();
        out.close(); // a full disk shows only here
        if (!out) {
            std::cerr << "discrelay: cannot write the dump to " << opt.dumpFile << "\n";
            exitCode = 2;
        }
    }
    Log::SetSink(nullptr);
    AnalyticsReporter::Get().SetObserver(nullptr);
    Haptics::Get().SetObserver(nullptr);
    if (std::string error; tracing && !trace.Finish(error)) {
        std::cerr << "discrelay: " << error << "\n";
        exitCode = 2;
    }
    scene.Clear();
    TweenManager::Get().Clear();
    SequenceScheduler::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
    return exitCode;
}

} // namespace dr
