#pragma once
// The engine log: information and error levels, one global on/off switch
// (the match controller switches it off unless debug is on), optional file
// output, and a sink that the headless runner uses for its trace.
#include <functional>
#include <string>
#include <string_view>

namespace dr {

enum class LogLevel { Info, Error };

class Log {
  public:
    static void Info(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    /// The global switch. While off, nothing is written anywhere (trace included).
    static void SetEnabled(bool enabled);
    static bool Enabled();
    /// When forced on (the runner's --debug-log), SetEnabled(false) has no effect.
    static void SetForceEnabled(bool forced);

    /// Also write every line to this file (appending). Empty path: stop.
    static bool SetFile(const std::string& path);
    /// Extra observer of every line written (the runner's trace). Empty: none.
    static void SetSink(std::function<void(LogLevel, std::string_view)> sink);
    /// Quiet the console output (tests, benchmarks); file and sink still get lines.
    static void SetConsole(bool on);

    /// Engine-internal problems (broken assets, store failures, rejected physics
    /// input) are written whatever the game's switch says: they are for developers.
    static void EngineError(std::string_view text);
};

} // namespace dr
