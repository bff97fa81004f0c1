/*
 * Builds a shell command around the binary, waits for it to end and loads the files it wrote into
 * a RunResult. The constructor makes a work folder for each harness and the destructor deletes it,
 * so paths into it are good only while the harness lives. Runs of one harness get separate trace
 * and dump files but share the data folder, so a later run sees what an earlier one stored.
 */
#include "app/RunnerHarness.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace dr::test {

namespace fs = std::filesystem;

RunnerHarness::RunnerHarness() {
    static std::atomic<int> counter{0};
    m_workDir =
        (fs::temp_directory_path() / ("discrelay-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
            .string();
    // Process ids are reused, so a folder left by an earlier process may have this name.
    fs::remove_all(m_workDir);
    fs::create_directories(m_workDir);
    m_dataDir = m_workDir + "/data";
}

RunnerHarness::~RunnerHarness() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(m_workDir, ec);
}

std::string RunnerHarness::WriteReplay(const std::string& name, const nlohmann::json& script) const {
    std::string path = m_workDir + "/" + name;
    std::ofstream(path) << script.dump(1);
    return path;
}

static std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and
        // reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

RunResult RunnerHarness::Run(const std::vector<std::string>& args) const {
    static std::atomic<int> runs{0};
    std::string tag = std::to_string(runs++);
    std::string trace = m_workDir + "/trace" + tag + ".jsonl";
    std::string dump = m_workDir + "/dump" + tag + ".json";
    std::string cmd = Quote(DR_BINARY) + " --headless --data-dir " + Quote(m_dataDir) + " --assets " +
                      Quote(DR_TEST_ASSETS) + " --trace " + Quote(trace) + " --dump " + Quote(dump);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    // pclose waits for the command to end, so the trace and dump are read only after that.
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream t(trace);
    std::string line;
    while (std::getline(t, line)) {
        r.traceText += line + "\n";
        // With exceptions off, a broken line becomes a discarded value, which OfKind skips because
        // it is not an object.
        if (!line.empty()) r.trace.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    std::ifstream d(dump);
    if (d) {
        std::stringstream ss;
        ss << d.rdbuf();
        r.dump = nlohmann::json::parse(ss.str(), nullptr, false);
    }
    return r;
}

std::vector<nlohmann::json> RunnerHarness::OfKind(const RunResult& r, const std::string& kind) {
    std::vector<nlohmann::json> out;
    for (const auto& l : r.trace)
        if (l.is_object() && l.value("kind", "") == kind) out.push_back(l);
    return out;
}

std::vector<std::string> RunnerHarness::States(const RunResult& r) {
    std::vector<std::string> out;
    for (const auto& l : OfKind(r, "state")) out.push_back(l.value("value", ""));
    return out;
}

} // namespace dr::test
