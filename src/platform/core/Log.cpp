/*
 * Sends each line to the console, a file and a sink, as far as each is set. Info and Error pass
 * through Write, which checks the switch; EngineError goes straight to Emit and so ignores it. The
 * settings share one LogState, built on first use.
 */
#include "platform/core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace dr {
namespace {
struct LogState {
    bool enabled = true;
    bool forced = false;
    bool console = true;
    std::shared_ptr<spdlog::logger> consoleLogger;
    std::shared_ptr<spdlog::logger> fileLogger;
    std::function<void(LogLevel, std::string_view)> sink;
};
LogState& State() {
    static LogState s;
    if (!s.consoleLogger) {
        // Created once, because spdlog refuses a second logger of the same name.
        s.consoleLogger = spdlog::stderr_color_mt("discrelay");
        s.consoleLogger->set_pattern("[%l] %v");
    }
    return s;
}
void Emit(LogLevel level, std::string_view text) {
    LogState& s = State();
    auto lvl = level == LogLevel::Error ? spdlog::level::err : spdlog::level::info;
    // The text is an argument, not the format, so braces in it print unchanged.
    if (s.console) s.consoleLogger->log(lvl, "{}", text);
    if (s.fileLogger) {
        s.fileLogger->log(lvl, "{}", text);
        // Flushed per line, so the file is up to date even if the program ends abruptly.
        s.fileLogger->flush();
    }
    if (s.sink) s.sink(level, text);
}
} // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }
void Log::Write(LogLevel level, std::string_view text) {
    if (!Enabled()) return;
    Emit(level, text);
}
void Log::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Log::Enabled() {
    const LogState& s = State();
    return s.enabled || s.forced;
}
void Log::SetForceEnabled(bool forced) { State().forced = forced; }
bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    s.fileLogger.reset();
    // spdlog's registry holds its own reference; without the drop, reusing the name would throw.
    spdlog::drop("discrelay-file");
    if (path.empty()) return true;
    try {
        s.fileLogger = spdlog::basic_logger_mt("discrelay-file", path);
        s.fileLogger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        // The former file logger is already gone, so this message reaches only the console and the
        // sink.
        EngineError(std::string("Cannot open log file ") + path + ": " + e.what());
        return false;
    }
}
void Log::SetSink(std::function<void(LogLevel, std::string_view)> sink) { State().sink = std::move(sink); }
void Log::SetConsole(bool on) { State().console = on; }
void Log::EngineError(std::string_view text) { Emit(LogLevel::Error, text); }

} // namespace dr
