/*
 * Builds a JSON object for each game event and hands it to Report, which appends a timestamped
 * copy to the queue file, then stores the event in memory and calls the observer.
 */
#include "platform/store/AnalyticsReporter.h"

#include "platform/core/Log.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace dr {

AnalyticsReporter& AnalyticsReporter::Get() {
    static AnalyticsReporter instance;
    return instance;
}

void AnalyticsReporter::SetDataDir(const std::string& dataDir) {
    m_queuePath = dataDir.empty() ? std::string{} : (std::filesystem::path(dataDir) / "analytics.jsonl").string();
    // A new directory gets a fresh try after an earlier write failure.
    m_queueFailed = false;
}

void AnalyticsReporter::GameStarted(const std::string& label) {
    nlohmann::ordered_json e;
    e["kind"] = "analytics";
    e["event"] = "started";
    e["label"] = label;
    Report(std::move(e));
}

void AnalyticsReporter::GameFinished(bool completed, int score, const std::string& label) {
    nlohmann::ordered_json e;
    e["kind"] = "analytics";
    e["event"] = "finished";
    e["completed"] = completed;
    e["score"] = score;
    e["label"] = label;
    Report(std::move(e));
}

void AnalyticsReporter::Report(nlohmann::ordered_json event) {
    if (!m_queuePath.empty() && !m_queueFailed) {
        // Edits go to a copy, so the stored event keeps "kind" and gets no time.
        nlohmann::ordered_json queued = event;
        queued.erase("kind");
        queued["time"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::ofstream out(m_queuePath, std::ios::binary | std::ios::app);
        // Indent -1 keeps the event on one line; invalid UTF-8 is replaced instead of throwing.
        if (out) out << queued.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        // Flushed before the check, so a failed write shows up in this call.
        if (out) out.flush();
        if (!out) {
            m_queueFailed = true;
            Log::EngineError("Analytics queue " + m_queuePath +
                             ": cannot append; events are kept in memory only for this session");
        }
    }
    m_events.push_back(event);
    if (m_observer) m_observer(m_events.back());
}

} // namespace dr
