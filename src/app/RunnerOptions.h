#pragma once
// Command line of the discrelay binary (see README and docs/replay.md).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dr {

struct RunnerOptions {
    bool headless = false;
    std::string dataDir;
    std::string assetsDir;
    uint64_t seed = 1;
    double dt = 1.0 / 60.0;
    /// Accepted range of --dt in seconds: a longer frame would make the fixed
    /// steps and tweens catch up for ever, a shorter one takes a run no further.
    static constexpr double kMinDt = 0.0001;
    static constexpr double kMaxDt = 1.0;
    std::optional<long> frames;
    std::optional<double> seconds;
    std::string replayFile;
    bool debugLog = false;
    std::string traceFile;
    std::string dumpFile;
    std::string frameTimesFile;
    /// --audio-out FILE: the mix rendered to a WAV file in step with the frames.
    std::string audioOutFile;
    std::string recordFile;
    std::string logFile;
    std::optional<int> level;
    std::string levelFile;
    struct Shot {
        std::string file;
        double at = 0;
    };
    std::vector<Shot> screenshots;
    /// The built-in player plays (also the default of a headless run without
    /// --replay, --frames or --seconds).
    bool autoplay = false;
    /// Levels the built-in player plays in a row.
    int autoplayLevels = 1;
    /// Folder for the built-in player's screenshots of key moments.
    std::string autoplayShots;
    /// --check FILE...: the level checker's files.
    std::vector<std::string> checkFiles;
    bool check = false;
    int width = 540;
    int height = 960;

    /// Parses argv against the table of flags (RunnerOptions.cpp: name,
    /// argument, range, help). On a fault returns false and sets `error`;
    /// `--help` sets `help`.
    bool Parse(int argc, const char* const* argv, std::string& error);
    bool help = false;
    /// The synopsis, printed after a command-line fault.
    static const char* Usage();
    /// The synopsis and one line per flag of the table, printed by --help.
    static std::string Help();
};

} // namespace dr
