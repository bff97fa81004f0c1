#pragma once
// The runner's window into the game's own state: the match state for the
// trace, the run-time switches of --level/--level-file, and the game's keys
// in the --dump file. Implemented next to the game code it reads.
#include <nlohmann/json.hpp>

#include <string>

namespace dr {

struct RunnerOptions;

class GameProbe {
  public:
    /// Name of the match state ("START", "PLAYING", ...), or empty before the scene has one.
    static std::string StateName();
    /// True once the level has ended (game over or win) in this scene.
    static bool LevelEnded();
    /// Right after the scene file is built (also after each reload), before any Start.
    static void AfterSceneLoad(const RunnerOptions& options);
    /// Adds the game's keys to the dump object.
    static void AddToDump(nlohmann::ordered_json& dump);

  private:
    /// The runner-mode keys (runnerState, runnerStack, ..., doors, slotReels).
    static void AddRunnerToDump(nlohmann::ordered_json& dump);
};

} // namespace dr
