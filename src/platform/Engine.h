#pragma once
// The one owner of the engine's process-wide services: Time, Screen, Random,
// SequenceScheduler, TweenManager, PhysicsSystem, Haptics, AnalyticsReporter,
// Prefs, Assets, Input and Log. They stay class-wide (components reach them
// from anywhere); this is the one place that sets them up for a run, hooks
// the per-scene ones into a scene, and puts them all back.
//
// A run: construct an Engine at start-up (before any physics world), Start it
// with the run's settings, InstallInto the scene, call OnSceneReload from the
// scene's reload hook, and Stop it at the end. Tests call Reset before and
// after each test (tests/EngineTest.h).
#include <cstdint>
#include <string>

namespace dr {

class Scene;

struct EngineConfig {
    /// Where the preferences and the analytics file live, as given on the
    /// command line (empty: the default data folder). When it cannot be made
    /// the run keeps its values in memory and logs one error line.
    std::string dataDir;
    /// The assets folder.
    std::string assetsRoot = "assets";
    uint64_t seed = 1;
    int screenWidth = 540;
    int screenHeight = 960;
    /// false: haptics play on no device (they are still counted and observed).
    bool deviceHaptics = true;
};

class Engine {
  public:
    /// Process start-up: installs the physics engine's memory arena.
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Sets the services up for a run: clock, screen size, random seed,
    /// assets folder, preference store and analytics file in the data
    /// folder, haptics device. The log's file, sink and console stay with
    /// the caller, who sets them first so that start-up errors reach them.
    void Start(const EngineConfig& config);
    /// Physics and tweens step with the scene's frames.
    static void InstallInto(Scene& scene);
    /// What a scene reload clears: tweens and physics bodies.
    static void OnSceneReload();
    /// The end of a run: the log sink and the observers off, the scene
    /// cleared, then queued sequences, tweens and physics bodies.
    void Stop(Scene& scene);

    /// Every service back to its start state: log (sink, console, enabled,
    /// forced), clock, screen, random seed, queued sequences, tweens, physics
    /// bodies, haptics (no device, counts, observer), analytics (events, data
    /// folder, observer), an in-memory preference store, the assets folder
    /// (cache and overrides), the pointer.
    static void Reset();
};

} // namespace dr
