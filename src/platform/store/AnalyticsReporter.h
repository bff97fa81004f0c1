#pragma once
// The analytics reporter: receives the game-started and game-finished events.
// Each event is
//   {"kind":"analytics","event":"started","label":"level 1"}
//   {"kind":"analytics","event":"finished","completed":false,"score":0,"label":"1level"}
// which is kept in memory (for the runner's dump), passed to the observer (the
// runner's trace), and appended as one line to the local queue file
// `analytics.jsonl` in the data directory: what a later upload sends. Queue
// lines carry a wall-clock "time" (milliseconds since the epoch) as well; the
// in-memory and observed events carry none, so runs compare equal.
// A queue file that cannot be written gives one error line; events go on to
// memory and the observer. One process-wide instance, main thread only.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace dr {

class AnalyticsReporter {
  public:
    using Observer = std::function<void(const nlohmann::ordered_json& event)>;

    static AnalyticsReporter& Get();

    /// Where the queue file goes; empty: no file (events stay in memory).
    void SetDataDir(const std::string& dataDir);
    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    void GameStarted(const std::string& label);
    void GameFinished(bool completed, int score, const std::string& label);

    /// Every event reported in this process, oldest first.
    const std::vector<nlohmann::ordered_json>& Events() const { return m_events; }
    void ClearEvents() { m_events.clear(); }
    /// Path of the queue file; empty without a data directory.
    const std::string& QueuePath() const { return m_queuePath; }

  private:
    void Report(nlohmann::ordered_json event);

    std::string m_queuePath;
    bool m_queueFailed = false;
    Observer m_observer;
    std::vector<nlohmann::ordered_json> m_events;
};

} // namespace dr
