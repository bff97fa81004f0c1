#include "app/GameApp.h"

#include "app/LevelChecker.h"
#include "app/autoplay/AutoPlayer.h"

#include "app/FrameTimes.h"
#include "app/GameProbe.h"
#include "app/GameView.h"
#include "app/LabelsDump.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/input/Input.h"
#include "platform/input/ReplayRecorder.h"
#include "platform/input/ReplayScript.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/store/Prefs.h"
#include "platform/store/TraceWriter.h"
#include "platform/ui/Button.h"

#include <chrono>
#include <cmath>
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

// A variable that is set but empty counts as no display.
bool HasDisplay() {
#ifdef __EMSCRIPTEN__
    return true; // the page's canvas
#else
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
#endif
}

std::string AssetsDir(const RunnerOptions& o) {
    if (!o.assetsDir.empty()) return o.assetsDir;
    return DR_DEFAULT_ASSETS;
}

} // namespace

/// Everything one run of the game holds between frames. It lives on the heap
/// for as long as the run: the scene's hooks capture it, and in the browser
/// the frames come from the page's frame callback after Start has returned.
struct GameApp::Loop {
    explicit Loop(const RunnerOptions& options) : opt(options) {}
    ~Loop() { Assets::SetLoadCheck(nullptr); }
    /// Sets the run up, phase by phase (below); false with exitCode set when
    /// it cannot start.
    bool Start();
    /// The phases of Start, in order. Each that can fail prints its one line
    /// on stderr and returns false.
    /// 1. The log's file and switch, the trace file, the log into the trace.
    bool OpenLogAndTrace();
    /// 2. The engine's services, their observers into the trace.
    void StartEngine();
    /// 3. The run's input files: the level file, the frame-times log, the replay.
    bool LoadRunFiles();
    /// 4. The window (or none: headless), the sound device of a windowed run.
    bool OpenViewAndSound();
    /// 5. The built-in player, when it plays; false when the folder for its
    /// screenshots cannot be made.
    bool ChoosePlayer();
    /// 6. The game scene with its hooks, loaded.
    bool BuildScene();
    /// The scene's input hook: the pointer's frame, the screen control under
    /// a press, the controls a replay or the built-in player names.
    void HookInput();
    /// 7. Screenshots in time order, the clocks.
    void BeginClock();
    /// Plays one frame; false when the run is over.
    bool Step();
    int Finish();

    const RunnerOptions& opt;
    Engine engine; // first, so it is set up before the first physics world is made
    bool headless = false;
    TraceWriter trace;
    bool tracing = false;
    bool renderingSound = false;
    FrameTimes frameTimes;
    ReplayScript replay;
    bool replaying = false;
    ReplayRecorder recorder;
    // Null when nothing can be drawn; screenshots, the render hook and Present all depend on it.
    std::unique_ptr<GameView> view;
    bool drawing = false;
    std::unique_ptr<AutoPlayer> autoplayer;
    Scene scene;
    std::shared_ptr<const Template> sceneTemplate;
    std::vector<std::string> controls;
    // The state last traced, kept so that only changes are written.
    std::string lastState;
    size_t nextShot = 0;
    std::vector<RunnerOptions::Shot> shots;
    bool paused = false;
    bool running = true;
    long frame = 0;
    double endedAt = -1;
    std::chrono::steady_clock::time_point wallStart, last;
    int exitCode = 0;
    // Set at the very end of Start; GameApp::Finish uses it to choose between the full finish and
    // a bare engine stop.
    bool started = false;

    /// The first problem of a level from the assets folder that cannot be
    /// played to its end (LevelChecker); the level is not built.
    std::string refusedLevel;
    /// Ends the run (exit code 2, one line) once a level was refused.
    bool LevelRefused() {
        if (refusedLevel.empty()) return false;
        OutputFailed("the level cannot be played: " + refusedLevel);
        return true;
    }

    /// An output that cannot be written ends the run with one line and exit code 2.
    void OutputFailed(const std::string& what) {
        std::cerr << "discrelay: " << what << "\n";
        exitCode = 2;
        running = false;
    }

    // Does nothing without a trace file, so the observers can be installed unconditionally.
    void traceLine(nlohmann::ordered_json fields) {
        if (tracing) trace.Write(Time::frameCount, Time::unscaledTime, fields);
    }
};

GameApp::GameApp(RunnerOptions options) : m_options(std::move(options)) {}
GameApp::~GameApp() = default;

// A check returns before any Loop exists, so it starts no engine and opens no window.
int GameApp::Run() {
    if (m_options.check) {
        Assets::SetRoot(AssetsDir(m_options));
        return LevelChecker::Run(m_options.checkFiles, std::cout);
    }
    if (Start()) {
        while (Step()) {
        }
    }
    return Finish();
}

bool GameApp::Start() {
    m_loop = std::make_unique<Loop>(m_options);
    return m_loop->Start();
}

bool GameApp::Step() { return m_loop && m_loop->Step(); }

// Without a Loop the code is 2. After a failed start it is the exitCode left by Loop::Start, and
// no dump or recording is written.
int GameApp::Finish() {
    if (!m_loop) return 2;
    int code = m_loop->exitCode;
    if (m_loop->started) {
        code = m_loop->Finish();
    } else {
        // A run that could not start leaves no hooks pointing into it.
        m_loop->engine.Stop(m_loop->scene);
    }
    m_loop.reset();
    return code;
}

bool GameApp::Loop::Start() {
    headless = opt.headless || !HasDisplay();
    exitCode = 2; // until the set-up is through
    if (!OpenLogAndTrace()) return false;
    StartEngine();
    if (!LoadRunFiles()) return false;
    if (!OpenViewAndSound()) return false;
    if (!ChoosePlayer()) return false;
    if (!BuildScene()) return false;
    BeginClock();
    return true;
}

bool GameApp::Loop::OpenLogAndTrace() {
    if (!opt.logFile.empty()) Log::SetFile(opt.logFile);
    if (opt.debugLog) Log::SetForceEnabled(true);

    if (!opt.traceFile.empty()) {
        std::string error;
        if (!trace.Open(opt.traceFile, error)) {
            std::cerr << "discrelay: " << error << "\n";
            return false;
        }
        tracing = true;
    }
    Log::SetSink([this](LogLevel level, std::string_view text) {
        traceLine(
            {{"kind", "log"}, {"level", level == LogLevel::Error ? "error" : "info"}, {"text", std::string(text)}});
    });
    return true;
}

void GameApp::Loop::StartEngine() {
    EngineConfig config;
    config.dataDir = opt.dataDir;
    config.assetsRoot = AssetsDir(opt);
    config.seed = opt.seed;
    config.screenWidth = opt.width;
    config.screenHeight = opt.height;
    config.deviceHaptics = !headless;
    engine.Start(config);
    AnalyticsReporter::Get().SetObserver([this](const nlohmann::ordered_json& e) { traceLine(e); });
    Haptics::Get().SetObserver([this](HapticType type) {
        traceLine({{"kind", "haptic"}, {"type", Haptics::TypeName(type)}});
    });
    Audio::Get().SetObserver([this](const std::string& name, float pitch) {
        traceLine({{"kind", "sound"}, {"name", name}, {"pitch", std::round(static_cast<double>(pitch) * 1000) / 1000}});
    });
}

bool GameApp::Loop::LoadRunFiles() {
    if (!opt.levelFile.empty()) {
        auto level = Assets::LoadTemplateFile(opt.levelFile);
        if (!level) {
            std::cerr << "discrelay: the level file " << opt.levelFile << " could not be loaded\n";
            return false;
        }
        if (const auto problems = LevelChecker::Unplayable(*level); !problems.empty()) {
            std::cerr << "discrelay: the level cannot be played: " << problems.front() << "\n";
            return false;
        }
        // Whatever number the level counter names, this level is built.
        for (int n = 1; n <= 1000; ++n) Assets::Override("LevelsPrefab/Level" + std::to_string(n), level);
    }
    // The levels of the assets folder meet the same rules as they load.
    Assets::SetLoadCheck([this](const std::string& assetPath, const Template& loaded) -> std::string {
        if (assetPath.rfind("LevelsPrefab/", 0) != 0) return {};
        const auto problems = LevelChecker::Unplayable(loaded);
        if (problems.empty()) return {};
        if (refusedLevel.empty()) refusedLevel = problems.front();
        return problems.front();
    });

    if (!opt.frameTimesFile.empty()) {
        std::string error;
        if (!frameTimes.OpenLog(opt.frameTimesFile, error)) {
            std::cerr << "discrelay: " << error << "\n";
            return false;
        }
    }

    if (!opt.replayFile.empty()) {
        std::string error;
        if (!replay.Load(opt.replayFile, error)) {
            std::cerr << "discrelay: " << error << "\n";
            return false;
        }
        replaying = true;
    }
    if (opt.autoplay && replaying) {
        std::cerr << "discrelay: --autoplay and --replay both play the game; give one of them\n";
        return false;
    }
    return true;
}

bool GameApp::Loop::OpenViewAndSound() {
    view = MakeGameView();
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

    // Sounds are counted and traced either way; a windowed run plays them,
    // and --audio-out renders them to a file frame by frame instead of a device.
    if (!opt.audioOutFile.empty()) {
        std::string error;
        if (!Audio::Get().BeginRender(opt.audioOutFile, error)) {
            std::cerr << "discrelay: " << error << "\n";
            return false;
        }
        renderingSound = true;
    } else if (!headless) {
        std::string error;
        if (!Audio::Get().OpenDevice(error)) Log::EngineError(error + "; the game plays no sound");
    }
    return true;
}

bool GameApp::Loop::ChoosePlayer() {
    // The built-in player plays a headless run that was given nothing to play.
    if (opt.autoplay || (headless && !replaying && !opt.frames && !opt.seconds))
        autoplayer = std::make_unique<AutoPlayer>(opt.autoplayLevels);
    if (autoplayer && !opt.recordFile.empty()) autoplayer->SetRecorder(&recorder);
    if (autoplayer && !opt.autoplayShots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(opt.autoplayShots, ec);
        if (ec || !std::filesystem::is_directory(opt.autoplayShots, ec)) {
            std::cerr << "discrelay: cannot make the folder " << opt.autoplayShots << " for the screenshots\n";
            return false;
        }
    }
    return true;
}

bool GameApp::Loop::BuildScene() {
    Engine::InstallInto(scene);
    sceneTemplate = Assets::LoadScene("Scenes/Game");
    if (!sceneTemplate) {
        std::cerr << "discrelay: the game scene could not be loaded from " << Assets::Root() << "\n";
        return false;
    }
    scene.SetLoader([this](Scene& s) {
        bool ok = sceneTemplate->InstantiateScene(s);
        GameProbe::AfterSceneLoad(opt);
        return ok;
    });
    scene.SetOnReload([this] {
        Engine::OnSceneReload();
        traceLine({{"kind", "reload"}});
    });

    HookInput();
    if (view) scene.GetHooks().render = [this] { view->Draw(scene); };

    scene.Load();
    return !LevelRefused();
}

void GameApp::Loop::HookInput() {
    scene.GetHooks().input = [this] {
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
}

void GameApp::Loop::BeginClock() {
    shots = opt.screenshots;
    std::sort(shots.begin(), shots.end(), [](auto& a, auto& b) { return a.at < b.at; });
    wallStart = std::chrono::steady_clock::now();
    last = wallStart;
    exitCode = 0;
    started = true;
}

bool GameApp::Loop::Step() {
    if (!running) return false;
    double dt = opt.dt;
    if (!headless) {
        auto now = std::chrono::steady_clock::now();
        dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (dt > 0.1) dt = 0.1;
        if (dt <= 0) dt = 1e-4;
    }
    if (view && !view->Poll(Input::Pointer(), opt.recordFile.empty() ? nullptr : &recorder, [this](bool focused) {
            paused = !focused;
            Audio::Get().SetPaused(paused);
            if (!focused) Input::Pointer().Reset();
        })) {
        running = false;
        return false;
    }
    if (paused) {
#ifndef __EMSCRIPTEN__
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
#endif
        return true;
    }
    double now = static_cast<double>(frame + 1) * dt;
    if (!headless) now = Time::unscaledTime + dt;
    const auto frameStart = std::chrono::steady_clock::now();
    PhysicsSystem::Get().TakeStepMilliseconds(); // what stepped before this frame is not its share
    if (replaying) replay.Pump(now, Input::Pointer(), controls, Screen::width, Screen::height);
    if (autoplayer) autoplayer->Pump(now, scene, Input::Pointer(), controls, Screen::width, Screen::height);
    scene.RunFrame(static_cast<float>(dt));
    ++frame;
    if (LevelRefused()) return false;
    if (renderingSound) Audio::Get().Render(dt);
    const double frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count();
    const double physicsMs = PhysicsSystem::Get().TakeStepMilliseconds();
    if (autoplayer) {
        autoplayer->Observe(now, scene);
        for (const std::string& moment : autoplayer->TakeMoments()) {
            if (!view || opt.autoplayShots.empty() || !running) continue;
            std::string error;
            const std::string file = (std::filesystem::path(opt.autoplayShots) / (moment + ".png")).string();
            if (!view->Screenshot(file, error)) OutputFailed("cannot write the screenshot " + file + ": " + error);
        }
        for (const AutoLevelRecord& r : autoplayer->TakeFinished())
            std::cout << AutoPlayer::SummaryLine(r) << std::endl;
    }

    std::string state = GameProbe::StateName();
    frameTimes.Record(frame, Time::unscaledTime, frameMs, physicsMs, state,
                      PhysicsSystem::Get().World().AwakeBodyCount());
    if (state != lastState && !state.empty()) {
        traceLine({{"kind", "state"}, {"value", state}});
        lastState = state;
    }
    while (view && running && nextShot < shots.size() && Time::unscaledTime + 1e-9 >= shots[nextShot].at) {
        std::string error;
        if (!view->Screenshot(shots[nextShot].file, error))
            OutputFailed("cannot write the screenshot " + shots[nextShot].file + ": " + error);
        ++nextShot;
    }
    if (view) view->Present();

    if (opt.frames) {
        if (frame >= *opt.frames) running = false;
    } else if (opt.seconds) {
        if (Time::unscaledTime + 1e-9 >= *opt.seconds) running = false;
    } else if (autoplayer) {
        if (autoplayer->Done()) running = false;
        if (Time::unscaledTime >= 600.0 * opt.autoplayLevels) running = false;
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
    return running;
}

int GameApp::Loop::Finish() {
    if (autoplayer && refusedLevel.empty()) {
        if (!autoplayer->Done()) autoplayer->End("the run's time limit was reached");
        for (const AutoLevelRecord& r : autoplayer->TakeFinished())
            std::cout << AutoPlayer::SummaryLine(r) << std::endl;
        if (!autoplayer->StopReason().empty())
            std::cout << "built-in player stopped: " << autoplayer->StopReason() << std::endl;
    }
    if (!opt.recordFile.empty()) {
        std::string error;
        if (!recorder.Write(opt.recordFile, error)) OutputFailed(error);
    }
    if (std::string error; !frameTimes.FinishLog(error)) OutputFailed(error);
    if (std::string error; renderingSound && !Audio::Get().EndRender(error)) OutputFailed(error);
    // A run whose output failed has said so in its one line.
    if (!autoplayer && exitCode == 0 && headless && opt.dumpFile.empty() && opt.traceFile.empty())
        std::cerr << "discrelay: headless run ended after " << frame << " frames in state "
                  << (lastState.empty() ? std::string("none") : lastState) << "\n";
    if (!opt.dumpFile.empty()) {
        nlohmann::ordered_json dump;
        dump["frames"] = frame;
        dump["time"] = Time::time;
        dump["prefs"] = Prefs::Store().Snapshot();
        GameProbe::AddToDump(dump);
        dump["frameMs"] = frameTimes.Summary();
        dump["frameMsByState"] = frameTimes.SummaryByState();
        dump["audio"] = renderingSound ? Audio::Get().RenderJson() : nlohmann::json(nullptr);
        dump["labels"] = LabelsJson(VisibleLabels(scene, Screen::width, Screen::height));
        dump["frameMsPhysics"] = frameTimes.PhysicsSummary();
        dump["frameMsPhysicsByState"] = frameTimes.PhysicsSummaryByState();
        std::ofstream out(opt.dumpFile, std::ios::binary | std::ios::trunc);
        out << dump.dump(2) << "\n";
        out.flush();
        out.close(); // a full disk shows only here
        if (!out) {
            std::cerr << "discrelay: cannot write the dump to " << opt.dumpFile << "\n";
            exitCode = 2;
        }
    }
    engine.Stop(scene);
    if (std::string error; tracing && !trace.Finish(error)) {
        std::cerr << "discrelay: " << error << "\n";
        exitCode = 2;
    }
    return exitCode;
}

} // namespace dr
