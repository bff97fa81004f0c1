/*
 * Streams float audio into a 16-bit PCM WAV file. Open writes a 44-byte header, Write appends
 * converted samples and counts frames, and Close uses that count to fill in the two size fields. A
 * failed disk write doesn't stop the stream: it sets m_failed, which Close reports.
 */
#include "platform/audio/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dr {

namespace {
// Stores the low byte first, as WAV requires, whatever the machine's byte order.
void Put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
void Put32(unsigned char* p, std::uint32_t v) {
    Put16(p, v & 0xffff);
    Put16(p + 2, v >> 16);
}
constexpr int kHeaderBytes = 44;

void Header(unsigned char* h, int rate, int channels, std::uint32_t dataBytes) {
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // samples.
    Put32(h + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // PCM
    Put16(h + 22, static_cast<std::uint32_t>(channels));
    Put32(h + 24, static_cast<std::uint32_t>(rate));
    Put32(h + 28, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<std::uint32_t>(channels * 2));
    Put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    Put32(h + 40, dataBytes);
}
} // namespace

// A failure here is lost, so call Close first to learn of it.
WavWriter::~WavWriter() {
    std::string ignored;
    Close(ignored);
}

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, std::string& error) {
    std::string ignored;
    Close(ignored);
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
        error = "the sound file " + path + " cannot be written";
        return false;
    }
    m_path = path;
    m_channels = std::max(1, channels);
    m_frames = 0;
    m_failed = false;
    unsigned char h[kHeaderBytes];
    // The sizes stay 0 until Close patches them in.
    Header(h, sampleRate, m_channels, 0);
    m_failed = std::fwrite(h, 1, sizeof h, m_file) != sizeof h;
    return true;
}

void WavWriter::Write(const float* interleaved, int frames) {
    if (!m_file || frames <= 0) return;
    const std::size_t n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_channels);
    std::vector<unsigned char> bytes(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // NaN and infinities become silence, since clamp would let NaN through to lround.
        const float x = std::isfinite(interleaved[i]) ? std::clamp(interleaved[i], -1.0f, 1.0f) : 0.0f;
        // Full scale is symmetric: 1 gives 32767, -1 gives -32767, and 0.5 gives 16384.
        const auto v = static_cast<std::int16_t>(std::lround(x * 32767.0f));
        Put16(&bytes[2 * i], static_cast<std::uint16_t>(v));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) m_failed = true;
    m_frames += frames;
}

bool WavWriter::Close(std::string& error) {
    if (!m_file) return true;
    const std::uint64_t data = static_cast<std::uint64_t>(m_frames) * static_cast<std::uint64_t>(m_channels) * 2;
    std::fflush(m_file);
    std::FILE* f = m_file;
    m_file = nullptr;
    // The RIFF size must fit in 32 bits. Past that the seeks and writes below are skipped, and the
    // header keeps its zero sizes.
    bool ok = !m_failed && data <= 0xffffffffu - 36;
    ok = ok && std::fseek(f, 4, SEEK_SET) == 0;
    unsigned char size[4];
    Put32(size, static_cast<std::uint32_t>(36 + data));
    ok = ok && std::fwrite(size, 1, 4, f) == 4;
    ok = ok && std::fseek(f, 40, SEEK_SET) == 0;
    Put32(size, static_cast<std::uint32_t>(data));
    ok = ok && std::fwrite(size, 1, 4, f) == 4;
    // fclose stands first so that the file is closed even when ok is already false.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "the sound file " + m_path + " could not be written in full";
    return ok;
}

} // namespace dr
