/*
 * Turns events into JSON lines and holds on to the first I/O error instead of reporting it at each
 * write. Open clears that error, Write and Close record one if none is held yet, and Finish
 * reports it, even after an earlier Close.
 */
#include "platform/store/TraceWriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace dr {

TraceWriter::~TraceWriter() { Close(); }

bool TraceWriter::Open(const std::string& path, std::string& error) {
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    m_path = path;
    m_errno = 0;
    if (!m_file) {
        error = path + ": cannot write the trace: " + std::strerror(errno);
        return false;
    }
    return true;
}

void TraceWriter::Close() {
    if (m_file && std::fclose(m_file) != 0 && m_errno == 0) m_errno = errno ? errno : EIO;
    m_file = nullptr;
}

bool TraceWriter::Finish(std::string& error) {
    if (m_file && std::fflush(m_file) != 0 && m_errno == 0) m_errno = errno ? errno : EIO;
    Close();
    if (m_errno == 0) return true;
    error = m_path + ": cannot write the trace: " + std::strerror(m_errno);
    return false;
}

std::string TraceWriter::FormatLine(std::int64_t frame, double t, const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line;
    line["frame"] = frame;
    // Scales to millionths, rounds and scales back: 0.1234567 becomes 123457 and then 0.123457.
    double rounded = std::round(t * 1e6) / 1e6;
    if (rounded == 0) rounded = 0; // no "-0.0"
    line["t"] = rounded;
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            if (key == "frame" || key == "t") continue;
            line[key] = value;
        }
    }
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void TraceWriter::Write(std::int64_t frame, double t, const nlohmann::ordered_json& fields) {
    if (!m_file) return;
    const std::string text = FormatLine(frame, t, fields) + "\n";
    // Cleared so that a failure which sets no errno is recorded as EIO, not as a stale code from
    // an earlier call.
    errno = 0;
    if ((std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0) && m_errno == 0)
        m_errno = errno ? errno : EIO;
}

} // namespace dr
