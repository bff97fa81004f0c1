#pragma once
// Writes 16-bit PCM WAV files: interleaved float frames in [-1, 1] are
// rounded to the nearest step, so the same frames give the same bytes. The
// header's sizes are written when the file is closed.
#include <cstdint>
#include <cstdio>
#include <string>

namespace dr {

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Creates (or replaces) the file. False with `error` set when it cannot be written.
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    bool IsOpen() const { return m_file != nullptr; }
    /// Appends `frames` interleaved frames of the channel count given to Open.
    void Write(const float* interleaved, int frames);
    /// Finishes the header and closes. False with `error` set when a write failed.
    bool Close(std::string& error);
    std::int64_t FramesWritten() const { return m_frames; }

  private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    int m_channels = 2;
    std::int64_t m_frames = 0;
    bool m_failed = false;
};

} // namespace dr
