#pragma once
// Mixes up to a fixed number of voices into the device's buffer.
//
// The game thread sends commands (Post); the audio thread calls Mix, which
// first takes the waiting commands, then adds every playing voice (linear
// interpolation at the voice's pitch × the global rate) into its bus, mixes
// the buses, applies the master gain and the master limiter, and writes
// interleaved float frames (the same mono mix on every channel). Mix never
// locks and never allocates: the voices and the work buffers are made in the
// constructor.
//
// - Voice limit: a Start with every voice busy takes the effect voice
//   furthest through its clip (the most decayed one); music is never taken.
// - Voice budget: a Start of a sound that already plays `budget` voices takes
//   over the oldest of them instead of a new voice.
// - Ducking: while a voice that ducks plays, the bed goes down by kBedDuck;
//   music follows the level of the effects and the bed, down to kMusicFloor
//   of its gain. Both come back over about a quarter of a second.
// - Limiter: a soft knee from kKnee (-6 dBFS) bends block peaks towards
//   kCeiling (-3 dBFS); a cut is ramped in over the block's first frames and
//   released over about 150 ms. A final clamp keeps every sample within the
//   ceiling. The gain staging of the game's sounds keeps it mostly idle.
// - Stop: the voices of one sound fade out over 30 ms (music switched off);
//   StopAll silences every voice at once.
// - Boost: the latest voice of the sound gets louder, up to twice its start
//   gain (the front sends it instead of a second start of the same sound).
#include "platform/audio/AudioCommandQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace dr {

class Mixer {
  public:
    static constexpr float kCeiling = 0.708f; // about -3 dBFS
    static constexpr float kKnee = 0.5f;      // about -6 dBFS
    static constexpr float kBedDuck = 0.4f;
    static constexpr float kMusicFloor = 0.35f;
    static constexpr int kDefaultVoices = 32;

    explicit Mixer(int maxVoices = kDefaultVoices, int blockFrames = 1024, int sampleRate = 48000);

    /// Game thread. False when the command ring is full (the command is dropped).
    bool Post(const AudioCommand& command) { return m_commands.Push(command); }
    /// Game thread: playback speed of every effect voice (the game's time scale), 0.25..4.
    void SetRate(float rate);
    float Rate() const { return m_rate.load(std::memory_order_relaxed); }
    /// Game thread: gain applied to the sum of the voices.
    void SetMasterGain(float gain) { m_master.store(gain, std::memory_order_relaxed); }

    /// Audio thread: writes `frames` interleaved frames of `channels` floats.
    void Mix(float* out, int frames, int channels);
    /// Silences every voice, drops waiting commands and forgets the limiter,
    /// the ducking and the statistics. Only while no audio thread mixes.
    void Reset();

    int MaxVoices() const { return static_cast<int>(m_voices.size()); }
    /// Voices playing after the last Mix (audio thread, or any thread while no device runs).
    int ActiveVoices() const;
    /// The limiter's gain after the last Mix (1 when it is not working).
    float LimiterGain() const { return m_limiter; }

    /// What the limiter did since the start or the last Reset, per Mix call
    /// (one call is one device buffer). Read while no audio thread mixes.
    struct Stats {
        long mixes = 0;
        /// Calls in which the limiter took more than 1 dB off.
        long limitedOver1dB = 0;
        /// The lowest limiter gain applied.
        float lowestGain = 1;
    };
    const Stats& GetStats() const { return m_stats; }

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
        AudioBus bus = AudioBus::Effect;
        float fade = 0; // gain lost per frame while it fades out after a Stop (0: not fading)
        bool loop = false;
        bool ducks = false;
        bool active = false;
    };

    void Apply(const AudioCommand& command);
    void Start(const AudioCommand& command);
    void MixBlock(float* out, int frames, int channels);
    /// Adds the voice into acc; deactivates it at the end of its clip (a loop goes round).
    static void AddVoice(Voice& v, float* acc, int frames, float rate);
    /// Share of the way back to 1 that a gain recovers over `frames`, for a time constant in seconds.
    float Recovery(int frames, float seconds) const;

    AudioCommandQueue m_commands;
    std::vector<Voice> m_voices;
    std::vector<float> m_effects, m_bed, m_music;
    std::atomic<float> m_rate{1};
    std::atomic<float> m_master{0.8f};
    int m_sampleRate;
    float m_limiter = 1;
    float m_bedGain = 1;
    float m_musicGain = 1;
    std::uint32_t m_serial = 0;
    Stats m_stats;
    float m_mixLowest = 1; // the lowest limiter gain within the running Mix call
};

} // namespace dr
