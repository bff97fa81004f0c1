#pragma once
// The runner's trace: JSON lines, one per notable event,
//   {"frame":12,"t":0.2,"kind":"log","level":"error","text":"Tap ToPlay"}
// with `frame` and `t` first, then the given fields in insertion order.
// `t` (unscaled seconds) is rounded to 1e-6 and printed as the shortest text
// that reads back to that value, so equal runs give byte-identical traces.
// Every line is flushed at once: a crash keeps what was traced before it.
// Text that is not valid UTF-8 is written with U+FFFD in place of bad bytes.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

namespace dr {

class TraceWriter {
  public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    /// Creates (truncates) the file. False with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    void Close();
    /// Closes the file and tells whether every line reached it: false, with
    /// `error` set, when a write, the flush or the close failed (full disk).
    bool Finish(std::string& error);
    bool IsOpen() const { return m_file != nullptr; }

    /// Appends one line. Fields named "frame" or "t" are dropped (the line's
    /// own come first). Does nothing while closed.
    void Write(std::int64_t frame, double t, const nlohmann::ordered_json& fields);

    /// The line Write would append, without the newline.
    static std::string FormatLine(std::int64_t frame, double t, const nlohmann::ordered_json& fields);

  private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    int m_errno = 0; ///< the first failed write's error, 0 while all went well
};

} // namespace dr
