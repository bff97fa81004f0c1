#pragma once
// The game's sound front: a bank of named clips, per-sound rate limiting, the
// count of every sound started, and the mixer with its two outputs, the
// device and the offline render.
//
// Play decides on the game thread, from the unscaled game clock, whether a
// sound starts:
// - the same sound started less than kMinInterval (30 ms) ago does not start
//   again; the voice already playing gets louder instead (up to twice its
//   gain), so a volley of forty discs is one swelling sound, not forty;
// - a started sound is counted and reported to the observer (the runner's
//   trace) whether an output is open or not, so headless runs trace the same
//   sounds as played ones;
// - how a started sound is voiced is the mixer's business: a sound with a
//   `voiceGap` started again within that gap of its last voice, or a start
//   folded into another sound (Cue::foldInto), makes that voice louder
//   instead of starting one, so busy moments thin out while every start is
//   still counted and traced.
// Only an open output receives commands: the SDL device, or a render that the
// game thread drives frame by frame into a WAV file (never both). One
// process-wide instance; every member is for the main thread (the mixer's Mix
// runs on the audio thread while a device is open).
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/WavWriter.h"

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

    /// How a sound is mixed.
    struct Style {
        AudioBus bus = AudioBus::Effect;
        /// Most voices of the sound at once (0: only the mixer's own limit).
        int budget = 0;
        /// Seconds within which a new start makes the last voice louder rather than starting another.
        double voiceGap = 0;
        /// The voice pushes the bed down while it plays.
        bool ducks = false;
        /// Music: plays round and round until stopped.
        bool loop = false;
        /// Counted and observed. A sound that is only voicing (music, the
        /// swell a volley's throws make) is neither, and the counts leave it out.
        bool traced = true;
    };
    /// One start: pitch, a gain relative to the sound's own, and optionally a
    /// sound whose latest voice this start makes louder by `gain` × that
    /// sound's gain, instead of a voice of its own.
    struct Cue {
        float pitch = 1;
        float gain = 1;
        SoundId foldInto = -1;
    };

    /// Called for every sound started: its name and pitch.
    using Observer = std::function<void(const std::string& name, float pitch)>;

    static Audio& Get();

    /// Adds a clip (mono, kSampleRate) under a name and returns its id; a name
    /// already known keeps its first clip and returns its id.
    SoundId Register(const std::string& name, std::vector<float> samples, float gain);
    SoundId Register(const std::string& name, std::vector<float> samples, float gain, const Style& style);
    /// The same with a clip made by `make` when it is first played on an open
    /// output, so a run that plays nothing synthesizes nothing.
    SoundId Register(const std::string& name, std::function<std::vector<float>()> make, float gain, const Style& style);
    /// -1 for an unknown name.
    SoundId Find(const std::string& name) const;
    const std::string& Name(SoundId id) const;
    int SoundCount() const { return static_cast<int>(m_sounds.size()); }

    /// Starts a sound at a pitch (2 is an octave up) at the unscaled game time.
    /// False when the id is unknown or the rate limit merged it into the
    /// playing one.
    bool Play(SoundId id, float pitch = 1.0f);
    bool Play(SoundId id, float pitch, double now);
    bool Play(SoundId id, const Cue& cue, double now);
    /// Stops every voice of one sound (music that is switched off).
    void Stop(SoundId id);
    /// Silences every voice (the sound switch turned off).
    void StopAll();

    /// Playback speed of all effect voices, from the game's time scale.
    void SetRate(float rate) { m_mixer.SetRate(rate); }
    /// Focus loss pauses the output; focus back resumes it.
    void SetPaused(bool paused) { m_device.SetPaused(paused); }

    /// Opens the SDL device; refused while a render runs.
    bool OpenDevice(std::string& error);
    void CloseDevice() { m_device.Close(); }
    const AudioDevice& Device() const { return m_device; }
    Mixer& GetMixer() { return m_mixer; }

    /// Starts rendering the mix into a 48 kHz stereo WAV file, from silence;
    /// refused while a device is open.
    bool BeginRender(const std::string& path, std::string& error);
    /// Mixes the next `seconds` of sound into the file, in 10 ms buffers as a
    /// device would pull them; fractions of a frame carry over to the next call.
    void Render(double seconds);
    /// Finishes the file. False with `error` set when it could not be written.
    bool EndRender(std::string& error);
    bool Rendering() const { return m_render.IsOpen(); }
    /// The render's figures: frames written, buffers mixed and those the limiter cut by more than 1 dB.
    nlohmann::json RenderJson() const;

    void SetObserver(Observer observer) { m_observer = std::move(observer); }
    /// Sounds started under that name.
    int Count(const std::string& name) const;
    /// {"name": count} for every registered sound that is traced, for the runner's dump.
    nlohmann::json CountsJson() const;
    /// Clears the counts and the rate limit's memory.
    void ResetCounts();

  private:
    Audio() = default;
    bool Audible() const { return m_device.IsOpen() || m_render.IsOpen(); }

    struct Sound {
        std::string name;
        std::unique_ptr<const std::vector<float>> samples; // stable address for the audio thread
        std::function<std::vector<float>()> make;          // while samples is empty
        float gain = 1;
        Style style;
        int count = 0;
        double lastStart = 0;
        double lastVoice = 0;
        bool started = false;
    };
    /// The sound's clip, made now if it was registered with a maker.
    static const std::vector<float>& Clip(Sound& s);

    // The device is declared last, so it (and its thread) goes first, before
    // the mixer and the clips it reads.
    Mixer m_mixer;
    std::vector<Sound> m_sounds;
    Observer m_observer;
    WavWriter m_render;
    double m_renderOwed = 0; // frames not yet rendered, below one
    std::vector<float> m_renderBuffer;
    AudioDevice m_device;
};

} // namespace dr
