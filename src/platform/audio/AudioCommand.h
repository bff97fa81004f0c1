#pragma once
// One instruction from the game thread to the mixer on the audio thread.
#include <cstdint>

namespace dr {

/// Where a voice is mixed. Effects play as they are; the bed (a volley's
/// swell) gives way to effects that duck; music gives way to every effect.
enum class AudioBus : std::uint8_t { Effect, Bed, Music };

struct AudioCommand {
    /// Stop fades the voices of `sound` out; StopAll cuts every voice.
    enum class Type : std::uint8_t { Start, Boost, StopAll, Stop };
    Type type = Type::Start;
    /// The sound's id, so a Boost or a Stop finds the voices of the same sound.
    int sound = -1;
    /// Start: the clip's samples (mono, at the mixer's rate). They must stay
    /// valid and unchanged while any voice may play them.
    const float* samples = nullptr;
    int length = 0;
    /// Start: playback speed (2 is an octave up). Boost: unused.
    float pitch = 1;
    /// Start: the voice's gain. Boost: the gain added to the latest voice of `sound`.
    float gain = 1;
    /// Start: the bus of the voice.
    AudioBus bus = AudioBus::Effect;
    /// Start: the most voices of this sound at once (0: no budget of its own).
    /// A start past it takes over the oldest voice of the same sound.
    int budget = 0;
    /// Start: the voice plays its clip round and round until stopped; the
    /// clip's last sample repeats its first.
    bool loop = false;
    /// Start: while the voice plays, the bed is turned down so it stands out.
    bool ducks = false;
};

} // namespace dr
