#pragma once
// Short effect sounds made in code: mono float clips at a given sample rate,
// each normalised to a peak of 1 and shaped to start and end at silence (no
// click). Pure functions: the noise comes from a fixed private generator, so
// the same call gives the same samples and the game's random numbers are not
// touched.
//
//   Whoosh      0.18 s  band-passed noise sweeping upwards        (a throw)
//   Blip        0.08 s  bright sine with a touch of overtone      (a gate)
//   Thud        0.14 s  low sine falling in pitch, soft knock     (a catch)
//   Crack       0.16 s  short dark noise burst over a low knock   (a hit)
//   Clink       0.35 s  inharmonic metal partials, fast decay     (a coin)
//   Drop        0.30 s  metal partials falling slightly in pitch  (a coin landing)
//   Shatter     0.40 s  bright noise burst with glassy shards     (a wall breaking)
//   JingleUp    0.70 s  four rising bell notes                    (a win)
//   JingleDown  0.90 s  four falling soft notes                   (a loss)
//   Tick        0.03 s  a dry click                               (a button)
#include <vector>

namespace dr {

class SoundSynth {
  public:
    static std::vector<float> Whoosh(int sampleRate);
    static std::vector<float> Blip(int sampleRate);
    static std::vector<float> Thud(int sampleRate);
    static std::vector<float> Crack(int sampleRate);
    static std::vector<float> Clink(int sampleRate);
    static std::vector<float> Drop(int sampleRate);
    static std::vector<float> Shatter(int sampleRate);
    static std::vector<float> JingleUp(int sampleRate);
    static std::vector<float> JingleDown(int sampleRate);
    static std::vector<float> Tick(int sampleRate);
};

} // namespace dr
