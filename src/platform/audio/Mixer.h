#pragma once
// Mixes up to a fixed number of voices into the device's buffer.
//
// The game thread sends commands (Post); the audio thread calls Mix, which
// first takes the waiting commands, then adds every playing voice (linear
// interpolation at the voice's pitch × the global rate), applies the master
// gain and a limiter, and writes interleaved float frames. Mix never locks
// and never allocates: the voices and the work buffer are made in the
// constructor.
//
// - Voice limit: a Start with every voice busy takes the voice furthest
//   through its clip (the most decayed one).
// - Limiter: a block whose peak would pass kCeiling is turned down to it at
//   once (ramped over the block's first samples); the gain recovers slowly
//   over the following blocks. A final clamp keeps every sample in [-1, 1].
// - Boost: the latest voice of the sound gets louder, up to twice its start
//   gain (the front sends it instead of a second start of the same sound).
#include "platform/audio/AudioCommandQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace dr {

class Mixer {
  public:
    static constexpr float kCeiling = 0.89f; // about -1 dBFS
    static constexpr int kDefaultVoices = 32;

    explicit Mixer(int maxVoices = kDefaultVoices, int blockFrames = 1024);

    /// Game thread. False when the command ring is full (the command is dropped).
    bool Post(const AudioCommand& command) { return m_commands.Push(command); }
    /// Game thread: playback speed of every voice (the game's time scale), 0.25..4.
    void SetRate(float rate);
    float Rate() const { return m_rate.load(std::memory_order_relaxed); }
    /// Game thread: gain applied to the sum of the voices.
    void SetMasterGain(float gain) { m_master.store(gain, std::memory_order_relaxed); }

    /// Audio thread: writes `frames` interleaved frames of `channels` floats.
    void Mix(float* out, int frames, int channels);

    int MaxVoices() const { return static_cast<int>(m_voices.size()); }
    /// Voices playing after the last Mix (audio thread, or any thread while no device runs).
    int ActiveVoices() const;
    /// The limiter's gain after the last Mix (1 when it is not working).
    float LimiterGain() const { return m_limiter; }

  private:
    struct Voice {
        const float* samples = nullptr;
        int length = 0;
        double position = 0;
        float pitch = 1;
        float gain = 0;
        float startGain = 0;
        int sound = -1;
        std::uint32_t serial = 0;
        bool active = false;
    };

    void Apply(const AudioCommand& command);
    void Start(const AudioCommand& command);
    void MixBlock(float* out, int frames, int channels);
    /// Adds the voice into m_work; deactivates it at the end of its clip.
    static void AddVoice(Voice& v, float* acc, int frames, float rate);

    AudioCommandQueue m_commands;
    std::vector<Voice> m_voices;
    std::vector<float> m_work;
    std::atomic<float> m_rate{1};
    std::atomic<float> m_master{0.8f};
    float m_limiter = 1;
    std::uint32_t m_serial = 0;
};

} // namespace dr
