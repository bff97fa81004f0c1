#pragma once
// Per-frame CPU time of the runner's loop: kept for the dump's `frameMs` and
// `frameMsByState` summaries, and written one JSON line per frame to the file
// of `--frame-times`.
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
    /// One frame: its number, unscaled time at its end, CPU milliseconds, the
    /// match state after it and the dynamic bodies awake after it.
    void Record(long frame, double t, double ms, const std::string& state, size_t awake);

    /// {"p50", "p90", "p99", "max", "count"} over all frames.
    nlohmann::ordered_json Summary() const;
    /// State name -> the same summary over that state's frames.
    nlohmann::ordered_json SummaryByState() const;

    /// Nearest-rank percentiles of `ms` (sorted here), milliseconds rounded to 1 µs.
    static nlohmann::ordered_json Percentiles(std::vector<double> ms);

  private:
    std::vector<double> m_all;
    std::map<std::string, std::vector<double>> m_byState;
    std::ofstream m_log;
    bool m_logging = false;
    bool m_logFailed = false;
    std::string m_logPath;
};

} // namespace dr
