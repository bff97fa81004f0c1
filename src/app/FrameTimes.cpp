/*
 * Keeps each frame's timings in memory, overall and grouped by state, and can also stream them as
 * JSON lines to a log. Record feeds both, but a failed log stops only the streaming, so the
 * summaries still cover the whole run. FinishLog reports a failure from an earlier frame or from
 * the final close.
 */
#include "app/FrameTimes.h"

#include <algorithm>
#include <cmath>

namespace dr {

namespace {
// perUnit is the number of steps in one unit: with 1e3, 16.66667 becomes 16.667.
double Round(double v, double perUnit) { return std::round(v * perUnit) / perUnit; }
} // namespace

bool FrameTimes::OpenLog(const std::string& path, std::string& error) {
    m_log.open(path, std::ios::binary | std::ios::trunc);
    if (!m_log) {
        error = "cannot write the frame times to " + path;
        return false;
    }
    m_logging = true;
    m_logPath = path;
    return true;
}

bool FrameTimes::FinishLog(std::string& error) {
    if (!m_logging && !m_logFailed) return true;
    if (m_logging) {
        m_log.flush();
        m_log.close(); // a full disk may show only here
        m_logFailed = m_logFailed || !m_log;
        m_logging = false;
    }
    if (m_logFailed) error = "cannot write the frame times to " + m_logPath;
    return !m_logFailed;
}

void FrameTimes::Record(long frame, double t, double ms, double physicsMs, const std::string& state, size_t awake) {
    // Only the map key becomes "none"; the log line below keeps the empty state.
    const std::string key = state.empty() ? std::string("none") : state;
    m_all.push_back(ms);
    m_byState[key].push_back(ms);
    m_physics.push_back(physicsMs);
    m_physicsByState[key].push_back(physicsMs);
    if (!m_logging) return;
    nlohmann::ordered_json line;
    line["frame"] = frame;
    line["t"] = Round(t, 1e6);
    line["ms"] = Round(ms, 1e3);
    line["state"] = state;
    line["awake"] = awake;
    line["msPhysics"] = Round(physicsMs, 1e3);
    m_log << line.dump() << '\n';
    if (!m_log) { // stop writing into a failed file; FinishLog reports it
        m_logFailed = true;
        m_logging = false;
    }
}

nlohmann::ordered_json FrameTimes::Percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    auto rank = [&](double q) {
        if (n == 0) return 0.0;
        size_t k = static_cast<size_t>(std::ceil(q * static_cast<double>(n)));
        // k is a rank counted from 1. With four samples, p50 gives ceil(2.0) = 2 and reads ms[1],
        // while p90 gives ceil(3.6) = 4, the largest. The clamp keeps k - 1 inside the vector.
        k = std::clamp<size_t>(k, 1, n);
        return Round(ms[k - 1], 1e3);
    };
    nlohmann::ordered_json out;
    out["p50"] = rank(0.50);
    out["p90"] = rank(0.90);
    out["p99"] = rank(0.99);
    out["max"] = n ? Round(ms.back(), 1e3) : 0.0;
    out["count"] = n;
    return out;
}

nlohmann::ordered_json FrameTimes::ByState(const StateTimes& times) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [state, ms] : times) out[state] = Percentiles(ms);
    return out;
}

} // namespace dr
