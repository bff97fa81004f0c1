#pragma once
// Runs the discrelay binary headless in a private data directory and reads
// back what it wrote: the trace (JSON lines) and the dump (one JSON object).
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace dr::test {

struct RunResult {
    int exitCode = -1;
    std::string output; // stdout and stderr
    std::vector<nlohmann::json> trace;
    std::string traceText;
    nlohmann::json dump;
};

class RunnerHarness {
  public:
    RunnerHarness();
    ~RunnerHarness();
    const std::string& DataDir() const { return m_dataDir; }
    const std::string& WorkDir() const { return m_workDir; }
    /// Writes a replay script into the work folder and returns its path.
    std::string WriteReplay(const std::string& name, const nlohmann::json& script) const;
    /// Runs with --headless --data-dir, --trace and --dump added.
    RunResult Run(const std::vector<std::string>& args) const;

    /// Trace lines of one kind ("log", "state", "analytics", "haptic", "reload").
    static std::vector<nlohmann::json> OfKind(const RunResult& r, const std::string& kind);
    static std::vector<std::string> States(const RunResult& r);

  private:
    std::string m_workDir;
    std::string m_dataDir;
};

} // namespace dr::test
