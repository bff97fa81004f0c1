#pragma once
// The game's sound front: a bank of named clips, per-sound rate limiting, the
// count of every sound started, and the mixer and device that play them.
//
// Play decides on the game thread, from the unscaled game clock, whether a
// sound starts:
// - the same sound started less than kMinInterval (30 ms) ago does not start
//   again; the voice already playing gets louder instead (up to twice its
//   gain), so a volley of forty discs is one swelling sound, not forty;
// - a started sound is counted and reported to the observer (the runner's
//   trace) whether a device is open or not, so headless runs trace the same
//   sounds as played ones.
// Only an open device receives commands. One process-wide instance; every
// member is for the main thread (the mixer's Mix runs on the audio thread).
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dr {

class Audio {
  public:
    using SoundId = int;
    static constexpr double kMinInterval = 0.03;
    static constexpr int kSampleRate = AudioDevice::kSampleRate;

    /// Called for every sound started: its name and pitch.
    using Observer = std::function<void(const std::string& name, float pitch)>;

    static Audio& Get();

    /// Adds a clip (mono, kSampleRate) under a name and returns its id; a name
    /// already known keeps its first clip and returns its id.
    SoundId Register(const std::string& name, std::vector<float> samples, float gain);
    /// -1 for an unknown name.
    SoundId Find(const std::string& name) const;
    const std::string& Name(SoundId id) const;
    int SoundCount() const { return static_cast<int>(m_sounds.size()); }

    /// Starts a sound at a pitch (2 is an octave up) at the unscaled game time.
    /// False when the id is unknown or the rate limit merged it into the
    /// playing one.
    bool Play(SoundId id, float pitch = 1.0f);
    bool Play(SoundId id, float pitch, double now);
    /// Silences every voice (the sound switch turned off).
    void StopAll();

    /// Playback speed of all voices, from the game's time scale.
    void SetRate(float rate) { m_mixer.SetRate(rate); }
    /// Focus loss pauses the output; focus back resumes it.
    void SetPaused(bool paused) { m_device.SetPaused(paused); }

    bool OpenDevice(std::string& error) { return m_device.Open(m_mixer, error); }
    void CloseDevice() { m_device.Close(); }
    const AudioDevice& Device() const { return m_device; }
    Mixer& GetMixer() { return m_mixer; }

    void SetObserver(Observer observer) { m_observer = std::move(observer); }
    /// Sounds started under that name.
    int Count(const std::string& name) const;
    /// {"name": count} for every registered sound, for the runner's dump.
    nlohmann::json CountsJson() const;
    /// Clears the counts and the rate limit's memory.
    void ResetCounts();

  private:
    Audio() = default;

    struct Sound {
        std::string name;
        std::unique_ptr<const std::vector<float>> samples; // stable address for the audio thread
        float gain = 1;
        int count = 0;
        double lastStart = 0;
        bool started = false;
    };

    // The device is declared last, so it (and its thread) goes first, before
    // the mixer and the clips it reads.
    Mixer m_mixer;
    std::vector<Sound> m_sounds;
    Observer m_observer;
    AudioDevice m_device;
};

} // namespace dr
