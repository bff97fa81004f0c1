#pragma once
// One instruction from the game thread to the mixer on the audio thread.
#include <cstdint>

namespace dr {

struct AudioCommand {
    enum class Type : std::uint8_t { Start, Boost, StopAll };
    Type type = Type::Start;
    /// The sound's id, so a Boost finds the voices of the same sound.
    int sound = -1;
    /// Start: the clip's samples (mono, at the mixer's rate). They must stay
    /// valid and unchanged while any voice may play them.
    const float* samples = nullptr;
    int length = 0;
    /// Start: playback speed (2 is an octave up). Boost: unused.
    float pitch = 1;
    /// Start: the voice's gain. Boost: the gain added to the latest voice of `sound`.
    float gain = 1;
};

} // namespace dr
