#pragma once
// Sounds made in code: mono float clips at a given sample rate, each
// normalised to a peak of 1. Effects start and end at silence (no click);
// music loops are one sample longer than their period, the last sample
// repeating the first, so a looping voice can interpolate across the seam.
// Pure functions: the noise comes from a fixed private generator, so the same
// call gives the same samples and the game's random numbers are not touched.
//
// Effects are voiced for a phone's speaker: their energy sits between about
// 300 Hz and 6 kHz.
//
//   Whoosh      0.18 s  band-passed noise sweeping upwards        (a throw)
//   Swell       1.50 s  layered whooshes rising and fading        (a volley in flight)
//   Blip        0.16 s  plucked bell, bright attack               (a gate)
//   Thud        0.16 s  hollow knock, body at 400-700 Hz          (a catch)
//   Crack       0.16 s  dark noise burst over a knock, with snap  (a hit)
//   Clink       0.35 s  inharmonic metal partials, fast decay     (a coin)
//   Drop        0.30 s  metal partials falling slightly in pitch  (a coin landing in the collector)
//   Shatter     0.40 s  glassy pings over a low-passed burst      (a wall breaking)
//   JingleUp    0.70 s  four rising bell notes                    (a win)
//   JingleDown  0.90 s  four falling soft notes                   (a loss)
//   Tick        0.03 s  a dry click                               (a button)
//   Pop         0.12 s  short rising tone                         (a pick-up)
//   Shot        0.12 s  noise falling in pitch over a low pop     (the runner fires)
//   Bonk        0.20 s  hollow struck body                        (a shot hits a target)
//   Chime       0.59 s  three rising bell notes                   (a door opens)
//   Buzz        0.45 s  two low dissonant buzzes                  (a door stays shut)
//   Ratchet     1.60 s  clicks of spinning reels                  (the slot spins)
//   Clunk       0.18 s  a heavy metal latch                       (a reel stops)
//   Cascade     0.80 s  a run of coin clinks                      (a coin pile collected)
//   Tap         0.12 s  a soft, short clink                       (a coin lands on the table)
//   Step        0.09 s  a soft scuff over a low knock             (a footstep of the runner)
//
//   MusicThrow   about 9.2 s loop, 104 bpm, soft pads, bass and bell arpeggio
//   MusicRunner  about 7.5 s loop, 128 bpm, pulse, bass and plucked arpeggio
#include <vector>

namespace dr {

class SoundSynth {
  public:
    static std::vector<float> Whoosh(int sampleRate);
    static std::vector<float> Swell(int sampleRate);
    static std::vector<float> Blip(int sampleRate);
    static std::vector<float> Thud(int sampleRate);
    static std::vector<float> Crack(int sampleRate);
    static std::vector<float> Clink(int sampleRate);
    static std::vector<float> Drop(int sampleRate);
    static std::vector<float> Shatter(int sampleRate);
    static std::vector<float> JingleUp(int sampleRate);
    static std::vector<float> JingleDown(int sampleRate);
    static std::vector<float> Tick(int sampleRate);
    static std::vector<float> Pop(int sampleRate);
    static std::vector<float> Shot(int sampleRate);
    static std::vector<float> Bonk(int sampleRate);
    static std::vector<float> Chime(int sampleRate);
    static std::vector<float> Buzz(int sampleRate);
    static std::vector<float> Ratchet(int sampleRate);
    static std::vector<float> Clunk(int sampleRate);
    static std::vector<float> Cascade(int sampleRate);
    static std::vector<float> Tap(int sampleRate);
    static std::vector<float> Step(int sampleRate);

    static std::vector<float> MusicThrow(int sampleRate);
    static std::vector<float> MusicRunner(int sampleRate);
};

} // namespace dr
