#include "platform/audio/SoundSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace dr {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;

/// The synth's own noise: xorshift32, uniform in [-1, 1].
class Noise {
  public:
    // Zero is a fixed point of the xorshift steps and would repeat forever, so a zero seed becomes
    // 1.
    explicit Noise(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    float Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // 2147483648 is 2^31, so the quotient spans 0 to 2 and the subtraction centres it: a state
        // of 2^31 gives 0.
        return static_cast<float>(m_state) / 2147483648.0f - 1.0f;
    }

  private:
    std::uint32_t m_state;
};

/// Chamberlin state-variable filter; Band(), Low() and High() after each Step.
class Svf {
  public:
    void Step(float x, float cutoff, float q, int rate) {
        const float f =
            2.0f * std::sin(kPi * std::min(cutoff, static_cast<float>(rate) * 0.2f) / static_cast<float>(rate));
        m_low += f * m_band;
        m_high = x - m_low - m_band / q;
        m_band += f * m_high;
    }
    float Band() const { return m_band; }
    float Low() const { return m_low; }
    float High() const { return m_high; }

  private:
    float m_low = 0, m_band = 0, m_high = 0;
};

/// A sine oscillator whose frequency may change every sample.
class Osc {
  public:
    /// Advances by one sample at `hz` and returns the phase (radians, kept below 2 pi).
    float Phase(float hz, int rate) {
        m_phase += kTwoPi * hz / static_cast<float>(rate);
        if (m_phase >= kTwoPi) m_phase -= kTwoPi;
        return m_phase;
    }
    float Next(float hz, int rate) { return std::sin(Phase(hz, rate)); }

  private:
    float m_phase = 0;
};

// Truncates to whole samples. The floor of 2 gives Finish a separate first and last sample to
// silence.
int Frames(float seconds, int rate) { return std::max(2, static_cast<int>(seconds * static_cast<float>(rate))); }

/// Attack-then-exponential-decay envelope at time t (s), reaching 0 at `length`.
float Env(float t, float attack, float decay, float length) {
    if (t >= length) return 0;
    // An attack of 0 means full level at once; the test avoids 0 / 0 at t = 0.
    const float a = attack > 0 ? std::min(1.0f, t / attack) : 1.0f;
    // The decay starts only when the attack is over, and `decay` is a time constant: the level
    // drops to about 37 % every `decay` seconds.
    const float d = std::exp(-std::max(0.0f, t - attack) / decay);
    // Fade the tail to exactly zero over the last 10 % of the clip.
    const float tail = std::min(1.0f, (length - t) / (0.1f * length));
    return a * d * tail;
}

/// The one per-sample loop of every clip: adds sample(t), t = 0, 1/rate, ...,
/// for `seconds` into `s` from index `from` on. Indices past the end are
/// dropped, or with `wrap` go round to the start (a note that rings over the
/// seam of a music loop).
template <class F>
void AddInto(std::vector<float>& s, int rate, int from, float seconds, F&& sample, bool wrap = false) {
    const int n = static_cast<int>(s.size());
    if (n == 0) return;
    const int count = Frames(seconds, rate);
    const float dt = 1.0f / static_cast<float>(rate);
    for (int i = 0; i < count; ++i) {
        int k = from + i;
        if (k >= n) {
            if (!wrap) break;
            k %= n;
        }
        s[static_cast<std::size_t>(k)] += sample(static_cast<float>(i) * dt);
    }
}

/// A new clip of `seconds` made of sample(t).
template <class F> std::vector<float> Synth(int rate, float seconds, F&& sample) {
    std::vector<float> s(static_cast<std::size_t>(Frames(seconds, rate)));
    AddInto(s, rate, 0, seconds, sample);
    return s;
}

/// Multiplies the whole clip by envelope(t).
template <class F> void Shape(std::vector<float>& s, int rate, F&& envelope) {
    const float dt = 1.0f / static_cast<float>(rate);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] *= envelope(static_cast<float>(i) * dt);
}

/// Scales to a peak of 1 and forces silent ends.
std::vector<float> Finish(std::vector<float> s) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    // A silent clip is left as it is, since dividing by a zero peak would fill it with NaN.
    if (peak > 0)
        for (float& v : s) v /= peak;
    if (!s.empty()) {
        // The envelopes alone do not ensure this: the last sample lies just before `length`, where
        // the fade is small but not yet zero.
        s.front() = 0;
        s.back() = 0;
    }
    return s;
}

// One sine of a struck body: its frequency as a multiple of the base, its level before
// normalising, and its decay time constant in seconds.
struct Partial {
    float ratio, amp, decay;
};

/// Adds a struck metal body at `from`: decaying sine partials at ratios of a
/// base frequency, whose pitch may glide by `glide` (ratio reached at the
/// end), over a noise click.
void AddMetal(std::vector<float>& s, int rate, int from, float seconds, float base, float glide,
              std::initializer_list<Partial> partials, float noiseClick, float level = 1.0f) {
    for (const Partial& q : partials) {
        Osc osc;
        AddInto(s, rate, from, seconds, [&](float t) {
            const float g = 1.0f + (glide - 1.0f) * std::min(1.0f, t / seconds);
            return level * q.amp * osc.Next(base * q.ratio * g, rate) * Env(t, 0.001f, q.decay, seconds);
        });
    }
    Noise noise(7 + static_cast<std::uint32_t>(from));
    AddInto(s, rate, from, seconds,
            [&](float t) { return level * noiseClick * noise.Next() * Env(t, 0.0005f, 0.004f, seconds); });
}

std::vector<float> Metal(int rate, float seconds, float base, float glide, std::initializer_list<Partial> partials,
                         float noiseClick) {
    std::vector<float> s(static_cast<std::size_t>(Frames(seconds, rate)));
    AddMetal(s, rate, 0, seconds, base, glide, partials, noiseClick);
    return s;
}

/// A melody of soft bell notes (frequencies in Hz), each `step` seconds apart;
/// the last one rings for `tail` seconds.
std::vector<float> Jingle(int rate, std::initializer_list<float> notes, float step, float tail, float bright) {
    const float seconds = step * static_cast<float>(notes.size() - 1) + tail;
    std::vector<float> s(static_cast<std::size_t>(Frames(seconds, rate)));
    int k = 0;
    for (float f : notes) {
        const float start = step * static_cast<float>(k++);
        const bool last = k == static_cast<int>(notes.size());
        const float len = last ? tail : step * 1.6f;
        AddInto(s, rate, static_cast<int>(start * static_cast<float>(rate)), len, [&](float t) {
            const float w = kTwoPi * f * t;
            const float tone = std::sin(w) + bright * 0.35f * std::sin(2 * w) + bright * 0.12f * std::sin(3 * w);
            return tone * Env(t, 0.004f, last ? tail * 0.45f : step * 0.7f, len);
        });
    }
    return s;
}

/// Band-passed noise under a soft hump from 0 to `seconds`, its centre moving
/// from `fromHz` to `toHz`.
void AddWhoosh(std::vector<float>& s, int rate, int from, float seconds, float fromHz, float toHz, std::uint32_t seed,
               float level) {
    Noise noise(seed);
    Svf filter;
    AddInto(s, rate, from, seconds, [&](float t) {
        const float u = t / seconds;
        filter.Step(noise.Next(), fromHz + (toHz - fromHz) * u * u, 2.5f, rate);
        const float env = std::sin(kPi * std::pow(u, 0.6f));
        return level * filter.Band() * env * env;
    });
}

// ---------------------------------------------------------------------------
// Music

struct Song {
    float bpm;
    std::array<std::array<float, 3>, 4> chords; // one chord a bar, Hz
    std::array<float, 4> bass;                  // one root a bar, Hz
    int bassPerBeat;                            // 1: on beats one and three only; 2: eighths
    int arpPerBeat;                             // arpeggio notes per beat
    float arpDecay;                             // seconds
    float padLevel, bassLevel, arpLevel, hatLevel, pulseLevel;
};

std::vector<float> Music(int rate, const Song& song) {
    const float beat = 60.0f / song.bpm;
    const float bar = 4 * beat;
    const int n = Frames(4 * bar, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    auto at = [&](float seconds) { return static_cast<int>(seconds * static_cast<float>(rate)); };
    Noise noise(97);
    for (int b = 0; b < 4; ++b) {
        const float barStart = bar * static_cast<float>(b);
        // Pad: the chord held over the bar, with a soft swell and a tail into the next.
        for (float f : song.chords[static_cast<std::size_t>(b)]) {
            Osc a, c;
            const float len = bar + 0.4f;
            AddInto(
                s, rate, at(barStart), len,
                [&](float t) {
                    const float env =
                        std::min(1.0f, t / 0.25f) * std::min(1.0f, (len - t) / 0.5f) * (0.8f + 0.2f * std::exp(-t));
                    const float p = a.Phase(f, rate);
                    const float tone = std::sin(p) + 0.3f * std::sin(2 * p) + 0.12f * std::sin(3 * p);
                    return song.padLevel * env * (tone + 0.6f * c.Next(f * 1.004f, rate));
                },
                true);
        }
        // Bass: the root with two overtones, so a small speaker still gives the line.
        const float root = song.bass[static_cast<std::size_t>(b)];
        const int bassNotes = song.bassPerBeat == 1 ? 2 : 8;
        const float bassStep = bar / static_cast<float>(bassNotes);
        for (int k = 0; k < bassNotes; ++k) {
            Osc o;
            const float len = bassStep * 0.9f;
            AddInto(
                s, rate, at(barStart + bassStep * static_cast<float>(k)), len,
                [&](float t) {
                    const float p = o.Phase(root, rate);
                    const float tone = std::sin(p) + 0.45f * std::sin(2 * p) + 0.25f * std::sin(3 * p);
                    return song.bassLevel * tone * Env(t, 0.006f, song.bassPerBeat == 1 ? 0.35f : 0.12f, len);
                },
                true);
        }
        // Arpeggio: the chord's tones an octave up, rising, as soft bells.
        const int arpNotes = 4 * song.arpPerBeat;
        const float arpStep = beat / static_cast<float>(song.arpPerBeat);
        for (int k = 0; k < arpNotes; ++k) {
            const std::array<float, 3>& chord = song.chords[static_cast<std::size_t>(b)];
            const float f = 2.0f * chord[static_cast<std::size_t>(k % 3)] * (k % 6 >= 3 ? 2.0f : 1.0f);
            Osc car, mod;
            const float len = song.arpDecay * 4;
            AddInto(
                s, rate, at(barStart + arpStep * static_cast<float>(k)), len,
                [&](float t) {
                    const float index = 1.2f * std::exp(-t / 0.04f);
                    const float m = mod.Next(f * 2.0f, rate);
                    return song.arpLevel * std::sin(car.Phase(f, rate) + index * m) *
                           Env(t, 0.002f, song.arpDecay, len);
                },
                true);
        }
        // Hats on the off-beats, a pulse on every beat.
        for (int k = 0; k < 4; ++k) {
            const float beatStart = barStart + beat * static_cast<float>(k);
            if (song.hatLevel > 0) {
                Svf hp;
                AddInto(
                    s, rate, at(beatStart + beat * 0.5f), 0.05f,
                    [&](float t) {
                        hp.Step(noise.Next(), 7000.0f, 0.7f, rate);
                        return song.hatLevel * hp.High() * Env(t, 0.0005f, 0.012f, 0.05f);
                    },
                    true);
            }
            if (song.pulseLevel > 0) {
                Osc o;
                AddInto(
                    s, rate, at(beatStart), 0.2f,
                    [&](float t) {
                        const float p = o.Phase(55.0f + 110.0f * std::exp(-t / 0.03f), rate);
                        return song.pulseLevel * (std::sin(p) + 0.3f * std::sin(3 * p)) * Env(t, 0.002f, 0.07f, 0.2f);
                    },
                    true);
            }
        }
    }
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (float& v : s) v /= peak;
    s.push_back(s.front()); // the seam: the sample after the last is the first
    return s;
}

} // namespace

std::vector<float> SoundSynth::Whoosh(int rate) {
    std::vector<float> s(static_cast<std::size_t>(Frames(0.18f, rate)));
    AddWhoosh(s, rate, 0, 0.18f, 500.0f, 3100.0f, 11, 1.0f);
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Swell(int rate) {
    // Staggered whooshes of different colour: one thick rush that builds while
    // the discs leave the hand and fades as the last ones fly.
    const float seconds = 1.5f;
    std::vector<float> s(static_cast<std::size_t>(Frames(seconds, rate)));
    const float starts[] = {0.0f, 0.08f, 0.19f, 0.31f, 0.44f, 0.58f};
    for (int k = 0; k < 6; ++k) {
        const float from = 420.0f * std::pow(1.32f, static_cast<float>(k));
        AddWhoosh(s, rate, static_cast<int>(starts[k] * static_cast<float>(rate)), 0.92f, from, from * 2.4f,
                  61 + static_cast<std::uint32_t>(k), 1.0f - 0.08f * static_cast<float>(k));
    }
    // A shared envelope: quick rise, a plateau, a long fade.
    Shape(s, rate, [&](float t) { return std::min(1.0f, t / 0.12f) * std::min(1.0f, (seconds - t) / 0.6f); });
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Blip(int rate) {
    // A plucked bell: a frequency-modulated tone whose brightness dies first.
    const float seconds = 0.16f, f = 1046.5f;
    Osc car, mod, second;
    return Finish(Synth(rate, seconds, [&](float t) {
        const float index = 2.2f * std::exp(-t / 0.018f);
        const float m = mod.Next(f * 3.5f, rate);
        const float bell = std::sin(car.Phase(f, rate) + index * m) * Env(t, 0.001f, 0.045f, seconds);
        return bell + 0.3f * second.Next(f * 2.76f, rate) * Env(t, 0.001f, 0.02f, seconds);
    }));
}

std::vector<float> SoundSynth::Thud(int rate) {
    // A hollow knock: the body rings at 440 and 690 Hz, a little low weight
    // under it, and a short band of noise for the contact.
    const float seconds = 0.16f;
    Noise noise(23);
    Svf knock;
    Osc body, upper, low;
    return Finish(Synth(rate, seconds, [&](float t) {
        const float bend = 1.0f + 0.25f * std::exp(-t / 0.01f);
        knock.Step(noise.Next(), 1200.0f, 1.0f, rate);
        return body.Next(440.0f * bend, rate) * Env(t, 0.001f, 0.035f, seconds) +
               0.6f * upper.Next(690.0f * bend, rate) * Env(t, 0.001f, 0.022f, seconds) +
               0.4f * low.Next(120.0f + 60.0f * std::exp(-t / 0.02f), rate) * Env(t, 0.002f, 0.04f, seconds) +
               0.8f * knock.Band() * Env(t, 0.0005f, 0.006f, seconds);
    }));
}

std::vector<float> SoundSynth::Crack(int rate) {
    const float seconds = 0.16f;
    Noise noise(31);
    Svf dark, snap;
    Osc square;
    return Finish(Synth(rate, seconds, [&](float t) {
        const float x = noise.Next();
        dark.Step(x, 2000.0f - 1100.0f * std::min(1.0f, t / 0.05f), 1.2f, rate);
        snap.Step(x, 2400.0f, 1.5f, rate);
        const float body = (square.Next(240.0f, rate) > 0 ? 1.0f : -1.0f) * 0.3f * Env(t, 0.001f, 0.02f, seconds);
        return 1.6f * dark.Low() * Env(t, 0.0005f, 0.025f, seconds) +
               0.9f * snap.Band() * Env(t, 0.0005f, 0.008f, seconds) + body;
    }));
}

std::vector<float> SoundSynth::Clink(int rate) {
    // A glide of 1 holds the pitch. Higher partials are weaker and die sooner, so the ring mellows
    // as it fades.
    return Finish(Metal(rate, 0.35f, 2100.0f, 1.0f,
                        {{1.0f, 1.0f, 0.09f}, {1.52f, 0.6f, 0.06f}, {2.61f, 0.35f, 0.035f}, {3.9f, 0.2f, 0.02f}},
                        0.4f));
}

std::vector<float> SoundSynth::Drop(int rate) {
    return Finish(
        Metal(rate, 0.30f, 1250.0f, 0.86f, {{1.0f, 1.0f, 0.07f}, {1.73f, 0.55f, 0.05f}, {2.87f, 0.3f, 0.03f}}, 0.7f));
}

std::vector<float> SoundSynth::Shatter(int rate) {
    // A burst of noise kept below about 4 kHz, with a crumbling tail, under
    // glassy pings that ring out over its first tens of milliseconds.
    const float seconds = 0.40f;
    Noise noise(43), grains(44);
    Svf low, floor;
    float grain = 0;
    std::vector<float> s = Synth(rate, seconds, [&](float t) {
        low.Step(noise.Next(), 3800.0f, 0.7f, rate);
        floor.Step(low.Low(), 500.0f, 0.7f, rate);
        const float band = low.Low() - floor.Low();
        // Sparse grains: pieces still falling after the break.
        if (grains.Next() > 0.995f) grain = 1.0f;
        grain *= 0.996f;
        return band * (Env(t, 0.0008f, 0.05f, seconds) + 0.35f * grain * Env(t, 0.03f, 0.12f, seconds));
    });
    AddMetal(s, rate, 0, seconds, 2900.0f, 1.0f, {{1.0f, 1.0f, 0.03f}, {1.41f, 0.7f, 0.025f}, {1.83f, 0.5f, 0.018f}},
             0.0f, 0.55f);
    AddMetal(s, rate, static_cast<int>(0.035f * static_cast<float>(rate)), 0.3f, 2300.0f, 1.0f,
             {{1.0f, 1.0f, 0.03f}, {1.59f, 0.6f, 0.02f}}, 0.0f, 0.3f);
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::JingleUp(int rate) {
    return Finish(Jingle(rate, {523.25f, 659.25f, 783.99f, 1046.5f}, 0.11f, 0.37f, 1.0f));
}

std::vector<float> SoundSynth::JingleDown(int rate) {
    return Finish(Jingle(rate, {587.33f, 493.88f, 392.0f, 293.66f}, 0.17f, 0.39f, 1.0f));
}

std::vector<float> SoundSynth::Tick(int rate) {
    const float seconds = 0.03f;
    Noise noise(53);
    Osc osc;
    return Finish(Synth(rate, seconds, [&](float t) {
        return osc.Next(2000.0f, rate) * Env(t, 0.0005f, 0.006f, seconds) +
               0.3f * noise.Next() * Env(t, 0.0f, 0.002f, seconds);
    }));
}

std::vector<float> SoundSynth::Pop(int rate) {
    const float seconds = 0.12f;
    Osc osc;
    return Finish(Synth(rate, seconds, [&](float t) {
        const float p = osc.Phase(700.0f + 280.0f * std::min(1.0f, t / 0.03f), rate);
        return (std::sin(p) + 0.3f * std::sin(2 * p)) * Env(t, 0.002f, 0.04f, seconds);
    }));
}

std::vector<float> SoundSynth::Shot(int rate) {
    const float seconds = 0.12f;
    Noise noise(71);
    Svf filter;
    Osc pop;
    return Finish(Synth(rate, seconds, [&](float t) {
        filter.Step(noise.Next(), 2500.0f - 1800.0f * std::min(1.0f, t / seconds), 2.0f, rate);
        return filter.Band() * Env(t, 0.001f, 0.03f, seconds) +
               0.4f * pop.Next(220.0f - 100.0f * std::min(1.0f, t / 0.03f), rate) * Env(t, 0.001f, 0.02f, seconds);
    }));
}

std::vector<float> SoundSynth::Bonk(int rate) {
    return Finish(
        Metal(rate, 0.20f, 520.0f, 0.97f, {{1.0f, 1.0f, 0.05f}, {2.3f, 0.6f, 0.03f}, {3.9f, 0.3f, 0.015f}}, 0.5f));
}

std::vector<float> SoundSynth::Chime(int rate) {
    return Finish(Jingle(rate, {587.33f, 880.0f, 1174.66f}, 0.07f, 0.45f, 0.8f));
}

std::vector<float> SoundSynth::Buzz(int rate) {
    // Two short buzzes of two close, clashing pitches; the overtones fall off
    // gently so the buzz carries on a small speaker.
    const float seconds = 0.45f;
    std::array<Osc, 16> osc;
    return Finish(Synth(rate, seconds, [&](float t) {
        const bool on = t < 0.18f || (t >= 0.24f && t < 0.42f);
        const float local = t < 0.24f ? t : t - 0.24f;
        const float gate = on ? std::min(1.0f, local / 0.005f) * std::min(1.0f, (0.18f - local) / 0.01f) : 0.0f;
        float v = 0;
        for (int k = 1; k <= 8; ++k) {
            const float w = 1.0f / std::sqrt(static_cast<float>(k));
            v += w * osc[static_cast<std::size_t>(k - 1)].Next(185.0f * static_cast<float>(k), rate);
            v += w * osc[static_cast<std::size_t>(k + 7)].Next(196.0f * static_cast<float>(k), rate);
        }
        return gate * v;
    }));
}

std::vector<float> SoundSynth::Ratchet(int rate) {
    // Clicks that speed up as the reels get going.
    const float seconds = 1.6f;
    std::vector<float> s(static_cast<std::size_t>(Frames(seconds, rate)));
    Noise noise(83);
    float at = 0.01f, gap = 0.07f;
    int k = 0;
    while (at < seconds - 0.06f) {
        Svf filter;
        Osc ping;
        const float level = 0.6f + 0.4f * static_cast<float>(k++ % 3 == 0);
        AddInto(s, rate, static_cast<int>(at * static_cast<float>(rate)), 0.03f, [&](float t) {
            filter.Step(noise.Next(), 2600.0f, 3.0f, rate);
            return level * (filter.Band() * Env(t, 0.0003f, 0.003f, 0.03f) +
                            0.3f * ping.Next(1600.0f, rate) * Env(t, 0.0005f, 0.006f, 0.03f));
        });
        at += gap;
        gap = std::max(0.035f, gap * 0.93f);
    }
    Shape(s, rate, [&](float t) { return std::min(1.0f, (seconds - t) / 0.3f); });
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Clunk(int rate) {
    return Finish(
        Metal(rate, 0.18f, 620.0f, 0.98f, {{1.0f, 1.0f, 0.05f}, {2.1f, 0.5f, 0.03f}, {3.3f, 0.3f, 0.015f}}, 0.8f));
}

std::vector<float> SoundSynth::Cascade(int rate) {
    const float seconds = 0.8f;
    std::vector<float> s(static_cast<std::size_t>(Frames(seconds, rate)));
    const float at[] = {0.0f, 0.05f, 0.11f, 0.16f, 0.24f, 0.3f, 0.37f, 0.45f, 0.52f};
    const float base[] = {2100.0f, 2450.0f, 1900.0f, 2300.0f, 2650.0f, 2000.0f, 2400.0f, 2200.0f, 2550.0f};
    for (int k = 0; k < 9; ++k)
        AddMetal(s, rate, static_cast<int>(at[k] * static_cast<float>(rate)), 0.25f, base[k], 1.0f,
                 {{1.0f, 1.0f, 0.06f}, {1.52f, 0.5f, 0.04f}, {2.61f, 0.3f, 0.025f}}, 0.3f,
                 1.0f - 0.06f * static_cast<float>(k));
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Tap(int rate) {
    return Finish(
        Metal(rate, 0.12f, 1500.0f, 1.0f, {{1.0f, 1.0f, 0.03f}, {1.47f, 0.5f, 0.02f}, {2.09f, 0.25f, 0.012f}}, 0.2f));
}

std::vector<float> SoundSynth::Step(int rate) {
    const float seconds = 0.09f;
    Noise noise(89);
    Svf scuff;
    Osc knock;
    return Finish(Synth(rate, seconds, [&](float t) {
        scuff.Step(noise.Next(), 900.0f, 1.2f, rate);
        return scuff.Band() * Env(t, 0.001f, 0.018f, seconds) +
               0.5f * knock.Next(440.0f - 90.0f * std::min(1.0f, t / 0.03f), rate) * Env(t, 0.001f, 0.02f, seconds);
    }));
}

std::vector<float> SoundSynth::MusicThrow(int rate) {
    return Music(rate, {104.0f,
                        {{{261.63f, 329.63f, 392.0f},
                          {220.0f, 261.63f, 329.63f},
                          {174.61f, 220.0f, 261.63f},
                          {196.0f, 246.94f, 293.66f}}},
                        {130.81f, 110.0f, 87.31f, 98.0f},
                        1,
                        2,
                        0.12f,
                        0.22f,
                        0.5f,
                        0.35f,
                        0.12f,
                        0.0f});
}

std::vector<float> SoundSynth::MusicRunner(int rate) {
    return Music(rate, {128.0f,
                        {{{220.0f, 261.63f, 329.63f},
                          {174.61f, 220.0f, 261.63f},
                          {261.63f, 329.63f, 392.0f},
                          {196.0f, 246.94f, 293.66f}}},
                        {110.0f, 87.31f, 130.81f, 98.0f},
                        2,
                        4,
                        0.06f,
                        0.14f,
                        0.45f,
                        0.3f,
                        0.15f,
                        0.5f});
}

} // namespace dr
