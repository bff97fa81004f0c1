#pragma once
// Per-frame wall time of the runner's loop: the whole frame's work (the
// replay's or the built-in player's input and planning, then the scene's frame)
// and, within it, the physics step. Kept for the dump's `frameMs`,
// `frameMsByState`, `frameMsPhysics` and `frameMsPhysicsByState` summaries,
// and written one JSON line per frame to the file of `--frame-times`.
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace dr {

class FrameTimes {
  public:
    /// Opens the per-frame log; false and `error` set when it cannot be written.
    bool OpenLog(const std::string& path, std::string& error);
    /// Closes the log: false with `error` set when any of it could not be written.
    bool FinishLog(std::string& error);
    /// One frame: its number, unscaled time at its end, wall milliseconds of
    /// its work and of its physics steps, the match state after it and the
    /// dynamic bodies awake after it.
    void Record(long frame, double t, double ms, double physicsMs, const std::string& state, size_t awake);

    /// {"p50", "p90", "p99", "max", "count"} over all frames.
    nlohmann::ordered_json Summary() const { return Percentiles(m_all); }
    /// State name -> the same summary over that state's frames.
    nlohmann::ordered_json SummaryByState() const { return ByState(m_byState); }
    /// The same two for the physics step's share of each frame.
    nlohmann::ordered_json PhysicsSummary() const { return Percentiles(m_physics); }
    nlohmann::ordered_json PhysicsSummaryByState() const { return ByState(m_physicsByState); }

    /// Nearest-rank percentiles of `ms` (sorted here), milliseconds rounded to 1 µs.
    static nlohmann::ordered_json Percentiles(std::vector<double> ms);

  private:
    using StateTimes = std::map<std::string, std::vector<double>>;
    static nlohmann::ordered_json ByState(const StateTimes& times);

    std::vector<double> m_all, m_physics;
    StateTimes m_byState, m_physicsByState;
    std::ofstream m_log;
    bool m_logging = false;
    bool m_logFailed = false;
    std::string m_logPath;
};

} // namespace dr
