/*
 * Builds the effect clips sample by sample from sines, filtered noise and decay envelopes. A
 * public method sizes a buffer with Frames, fills it itself or through Metal or Jingle, and hands
 * it to Finish, which levels the peak and zeroes the ends, so amplitudes inside a clip matter only
 * relative to one another. Oscillator phase, filter memory and noise state are locals of one call,
 * so the methods share nothing and can run in any order.
 */
#include "platform/audio/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace dr {

namespace {

constexpr float kTwoPi = 6.28318530718f;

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

/// Chamberlin state-variable filter; Band() and Low() after each Step.
class Svf {
  public:
    void Step(float x, float cutoff, float q, int rate) {
        // The cutoff is capped at a fifth of the sample rate, which holds f to about 1.18; this
        // filter form becomes unstable when f grows too large. At 8000 Hz a request for 3000 runs
        // at 1600.
        const float f = 2.0f * std::sin(3.14159265f * std::min(cutoff, rate * 0.2f) / static_cast<float>(rate));
        // The order matters: low takes the previous band value, and high then uses the new low. A
        // larger q subtracts less of the band, which sharpens the resonance.
        m_low += f * m_band;
        const float high = x - m_low - m_band / q;
        m_band += f * high;
    }
    float Band() const { return m_band; }
    float Low() const { return m_low; }

  private:
    float m_low = 0, m_band = 0;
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

/// A struck metal body: decaying sine partials at ratios of a base frequency,
/// whose pitch may glide by `glide` (ratio reached at the end) over the clip.
std::vector<float> Metal(int rate, float seconds, float base, float glide, std::initializer_list<Partial> partials,
                         float noiseClick) {
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    Noise noise(7);
    for (std::size_t p = 0; p < partials.size(); ++p) {
        const Partial& q = partials.begin()[p];
        float phase = 0;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(rate);
            const float g = 1.0f + (glide - 1.0f) * std::min(1.0f, t / seconds);
            // The phase is accumulated rather than computed from t, so a gliding pitch moves
            // without jumps. With base 1250 and glide 0.86 the first partial slides from 1250 Hz
            // to about 1075 Hz.
            phase += kTwoPi * base * q.ratio * g / static_cast<float>(rate);
            s[static_cast<std::size_t>(i)] += q.amp * std::sin(phase) * Env(t, 0.001f, q.decay, seconds);
        }
    }
    // One strike noise for the whole body, with a 4 ms decay; a noiseClick of 0 adds nothing.
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        s[static_cast<std::size_t>(i)] += noiseClick * noise.Next() * Env(t, 0.0005f, 0.004f, seconds);
    }
    return s;
}

/// A melody of soft bell notes (frequencies in Hz), each `step` seconds apart;
/// the last one rings for `tail` seconds.
std::vector<float> Jingle(int rate, std::initializer_list<float> notes, float step, float tail, float bright) {
    // Needs at least one note, because size() - 1 is unsigned and would wrap. Four notes with step
    // 0.11 and tail 0.37 last 3 * 0.11 + 0.37 = 0.70 s.
    const float seconds = step * static_cast<float>(notes.size() - 1) + tail;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    int k = 0;
    for (float f : notes) {
        const float start = step * static_cast<float>(k++);
        // k has already been advanced past this note, so it equals the note count on the last one.
        const bool last = k == static_cast<int>(notes.size());
        // Inner notes run 1.6 steps, so each still sounds under the start of the next; the samples
        // are summed.
        const float len = last ? tail : step * 1.6f;
        const int from = static_cast<int>(start * static_cast<float>(rate));
        // `from`, n and the note length are truncated separately and may disagree by a sample, so
        // the count is clipped to the room left in the buffer.
        const int count = std::min(n - from, Frames(len, rate));
        for (int i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(rate);
            const float w = kTwoPi * f * t;
            const float tone = std::sin(w) + bright * 0.35f * std::sin(2 * w) + bright * 0.12f * std::sin(3 * w);
            s[static_cast<std::size_t>(from + i)] += tone * Env(t, 0.004f, last ? tail * 0.45f : step * 0.7f, len);
        }
    }
    return s;
}

} // namespace

std::vector<float> SoundSynth::Whoosh(int rate) {
    const float seconds = 0.18f;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    Noise noise(11);
    Svf filter;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float u = t / seconds;
        // The cutoff climbs with the square of the progress: 500 Hz at the start, 1150 at the
        // middle, nearly 3100 at the end.
        filter.Step(noise.Next(), 500.0f + 2600.0f * u * u, 2.5f, rate);
        // Swells in and fades: a soft hump rather than a hit.
        const float env = std::sin(3.14159265f * std::pow(u, 0.6f));
        s[static_cast<std::size_t>(i)] = filter.Band() * env * env;
    }
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Blip(int rate) {
    const float seconds = 0.08f;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        // Slides from 880 to 1100 Hz in the first 20 ms, then holds.
        phase += kTwoPi * (880.0f + 220.0f * std::min(1.0f, t / 0.02f)) / static_cast<float>(rate);
        const float tone = std::sin(phase) + 0.25f * std::sin(2 * phase);
        s[static_cast<std::size_t>(i)] = tone * Env(t, 0.002f, 0.03f, seconds);
    }
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Thud(int rate) {
    const float seconds = 0.14f;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    Noise noise(23);
    Svf filter;
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        // Falls from 150 Hz towards 60 Hz with a 25 ms time constant, so it is near 93 Hz after 25
        // ms.
        phase += kTwoPi * (60.0f + 90.0f * std::exp(-t / 0.025f)) / static_cast<float>(rate);
        filter.Step(noise.Next(), 900.0f, 0.7f, rate);
        s[static_cast<std::size_t>(i)] =
            std::sin(phase) * Env(t, 0.002f, 0.04f, seconds) + 0.5f * filter.Low() * Env(t, 0.0005f, 0.008f, seconds);
    }
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::Crack(int rate) {
    const float seconds = 0.16f;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    Noise noise(31);
    Svf filter;
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        // The noise darkens as the cutoff drops from 1600 to 700 Hz over the first 50 ms.
        filter.Step(noise.Next(), 1600.0f - 900.0f * std::min(1.0f, t / 0.05f), 1.2f, rate);
        phase += kTwoPi * 170.0f / static_cast<float>(rate);
        // Taking only the sign of the sine makes a square wave, rougher than a plain tone.
        const float body = (std::sin(phase) > 0 ? 1.0f : -1.0f) * 0.3f * Env(t, 0.001f, 0.02f, seconds);
        s[static_cast<std::size_t>(i)] = 1.6f * filter.Low() * Env(t, 0.0005f, 0.025f, seconds) + body;
    }
    return Finish(std::move(s));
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
    const float seconds = 0.40f;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    Noise noise(43);
    Svf filter;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float x = noise.Next();
        filter.Step(x, 3000.0f, 0.8f, rate);
        // The input minus its low-pass output leaves the upper part of the noise.
        const float high = x - filter.Low();
        s[static_cast<std::size_t>(i)] = high * Env(t, 0.001f, 0.06f, seconds);
    }
    // Glassy shards: a few short bright pings after the burst.
    const std::vector<float> shards =
        Metal(rate, seconds, 3300.0f, 1.0f, {{1.0f, 1.0f, 0.05f}, {1.41f, 0.7f, 0.04f}, {2.27f, 0.5f, 0.03f}}, 0.0f);
    // Metal got the same rate and duration, so shards also has n samples. It comes without Finish,
    // so the mix is normalised once, as a whole.
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] += 0.5f * shards[static_cast<std::size_t>(i)];
    return Finish(std::move(s));
}

std::vector<float> SoundSynth::JingleUp(int rate) {
    return Finish(Jingle(rate, {523.25f, 659.25f, 783.99f, 1046.5f}, 0.11f, 0.37f, 1.0f));
}

std::vector<float> SoundSynth::JingleDown(int rate) {
    // The length is 3 * 0.17 + 0.39 = 0.90 s; a bright of 0.3 leaves the second harmonic at only
    // about 0.1.
    return Finish(Jingle(rate, {392.0f, 329.63f, 261.63f, 196.0f}, 0.17f, 0.39f, 0.3f));
}

std::vector<float> SoundSynth::Tick(int rate) {
    const float seconds = 0.03f;
    const int n = Frames(seconds, rate);
    std::vector<float> s(static_cast<std::size_t>(n));
    Noise noise(53);
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        phase += kTwoPi * 2000.0f / static_cast<float>(rate);
        // The noise has no attack and is loud from the first sample, which Finish then sets to
        // zero.
        s[static_cast<std::size_t>(i)] =
            std::sin(phase) * Env(t, 0.0005f, 0.006f, seconds) + 0.3f * noise.Next() * Env(t, 0.0f, 0.002f, seconds);
    }
    return Finish(std::move(s));
}

} // namespace dr
