#pragma once
// The sound output: one SDL audio device that pulls frames from a Mixer on
// SDL's audio thread (48 kHz, stereo float, 480-frame buffers, about 10 ms).
// Nothing is opened until Open is called; headless runs never call it.
// Main thread only.
#include <string>

namespace dr {

class Mixer;

class AudioDevice {
  public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kBufferFrames = 480;

    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    /// Opens the default output and starts playing `mixer`, which must outlive
    /// the device. False with `error` set when there is no device.
    bool Open(Mixer& mixer, std::string& error);
    void Close();
    bool IsOpen() const { return m_device != 0; }
    /// Pauses or resumes output (focus loss); no effect while closed.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    /// The name of the SDL driver in use, empty while closed.
    std::string DriverName() const;

  private:
    unsigned m_device = 0;
    bool m_paused = false;
    bool m_initedSubsystem = false;
};

} // namespace dr
