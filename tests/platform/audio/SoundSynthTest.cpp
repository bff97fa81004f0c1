// The synthesized sounds: each effect is a short, full-scale clip with silent
// ends, the same on every call, unlike the others, and voiced for a phone's
// speaker; the music loops go round without a seam.
#include "platform/audio/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace dr {
namespace {

constexpr int kRate = 48000;

/// Power spectrum of the clip, zero-padded to a power of two (radix-2 FFT); bin k is k × rate / size Hz.
std::vector<double> Power(const std::vector<float>& s, double& binHz) {
    std::size_t n = 1;
    while (n < s.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    binHz = static_cast<double>(kRate) / static_cast<double>(n);
    std::vector<double> p(n / 2);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
    return p;
}

struct Spectrum {
    double centroid = 0; // Hz
    double above300 = 0; // share of the energy above 300 Hz
    double nearPeak = 0; // share of the energy within 3 % of the strongest frequency
};

Spectrum Measure(const std::vector<float>& s) {
    double bin = 0;
    const std::vector<double> p = Power(s, bin);
    double total = 0, weighted = 0, high = 0;
    std::size_t peak = 1;
    for (std::size_t k = 1; k < p.size(); ++k) {
        total += p[k];
        weighted += p[k] * static_cast<double>(k) * bin;
        if (static_cast<double>(k) * bin > 300) high += p[k];
        if (p[k] > p[peak]) peak = k;
    }
    double near = 0;
    for (std::size_t k = 1; k < p.size(); ++k)
        if (std::abs(static_cast<double>(k) - static_cast<double>(peak)) <= 0.03 * static_cast<double>(peak))
            near += p[k];
    return {weighted / total, high / total, near / total};
}

struct Effect {
    const char* name;
    std::vector<float> (*make)(int);
    float minSeconds, maxSeconds;
};

const Effect kEffects[] = {
    {"whoosh", SoundSynth::Whoosh, 0.1f, 0.3f},      {"swell", SoundSynth::Swell, 1.0f, 2.0f},
    {"blip", SoundSynth::Blip, 0.04f, 0.2f},         {"thud", SoundSynth::Thud, 0.08f, 0.25f},
    {"crack", SoundSynth::Crack, 0.08f, 0.25f},      {"clink", SoundSynth::Clink, 0.2f, 0.5f},
    {"drop", SoundSynth::Drop, 0.15f, 0.5f},         {"shatter", SoundSynth::Shatter, 0.2f, 0.6f},
    {"jingle up", SoundSynth::JingleUp, 0.4f, 1.2f}, {"jingle down", SoundSynth::JingleDown, 0.4f, 1.2f},
    {"tick", SoundSynth::Tick, 0.01f, 0.06f},        {"pop", SoundSynth::Pop, 0.05f, 0.2f},
    {"shot", SoundSynth::Shot, 0.05f, 0.2f},         {"bonk", SoundSynth::Bonk, 0.1f, 0.3f},
    {"chime", SoundSynth::Chime, 0.3f, 0.8f},        {"buzz", SoundSynth::Buzz, 0.3f, 0.6f},
    {"ratchet", SoundSynth::Ratchet, 1.0f, 2.0f},    {"clunk", SoundSynth::Clunk, 0.1f, 0.3f},
    {"cascade", SoundSynth::Cascade, 0.5f, 1.0f},    {"tap", SoundSynth::Tap, 0.05f, 0.2f},
    {"step", SoundSynth::Step, 0.05f, 0.15f},
};

TEST(SoundSynth, EveryEffectIsShortFullScaleSilentAtItsEndsAndRepeatable) {
    std::vector<std::vector<float>> made;
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        const std::vector<float> s = e.make(kRate);
        const float seconds = static_cast<float>(s.size()) / kRate;
        EXPECT_GE(seconds, e.minSeconds);
        EXPECT_LE(seconds, e.maxSeconds);
        float peak = 0, energy = 0;
        for (float v : s) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
            energy += v * v;
        }
        EXPECT_NEAR(peak, 1.0f, 1e-5f);
        EXPECT_GT(energy / static_cast<float>(s.size()), 0.002f) << "a sound, not a lone spike";
        // No click: it starts from silence and the last millisecond is quiet.
        for (int i = 0; i < kRate / 1000; ++i)
            EXPECT_LT(std::abs(s[s.size() - 1 - static_cast<std::size_t>(i)]), 0.05f) << "end " << i;
        EXPECT_EQ(s.front(), 0.0f);
        EXPECT_EQ(s.back(), 0.0f);
        EXPECT_EQ(e.make(kRate), s) << "the same samples on every call";
        for (const auto& other : made) EXPECT_NE(other, s);
        made.push_back(s);
    }
}

TEST(SoundSynth, EveryEffectSitsInTheBandAPhoneSpeakerPlays) {
    // A phone speaker gives little below 300 Hz, and above 6 kHz a sound turns harsh.
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        const Spectrum sp = Measure(e.make(kRate));
        EXPECT_GT(sp.centroid, 300.0);
        EXPECT_LT(sp.centroid, 6000.0);
        EXPECT_GE(sp.above300, 0.4) << "most of the sound must reach the speaker";
    }
    const Spectrum thud = Measure(SoundSynth::Thud(kRate));
    EXPECT_GE(thud.above300, 0.6) << "the catch has its body above 300 Hz";
    EXPECT_LT(thud.centroid, 1500.0) << "and stays a knock, not a click";
    EXPECT_LT(Measure(SoundSynth::Shatter(kRate)).centroid, 4500.0) << "the wall break is not a hiss";
    // The gate blip is a tone with a timbre: much of its energy lies away from its strongest frequency.
    EXPECT_LT(Measure(SoundSynth::Blip(kRate)).nearPeak, 0.8);
}

TEST(SoundSynth, MusicLoopsGoRoundWithoutASeamAndNeverFallSilent) {
    struct Loop {
        const char* name;
        std::vector<float> (*make)(int);
        float bpm;
    };
    for (const Loop& l : {Loop{"throw", SoundSynth::MusicThrow, 104}, Loop{"runner", SoundSynth::MusicRunner, 128}}) {
        SCOPED_TRACE(l.name);
        const std::vector<float> s = l.make(kRate);
        // Four bars of four beats, plus the sample that repeats the first.
        const double seconds = 16 * 60.0 / l.bpm;
        EXPECT_NEAR(static_cast<double>(s.size() - 1), seconds * kRate, 2.0);
        EXPECT_EQ(s.back(), s.front());
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, 1.0f, 1e-5f);
        // Across the seam the wave moves no more than it does elsewhere.
        float largestStep = 0;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s[1] - s[0]), largestStep);
        EXPECT_LE(std::abs(s[s.size() - 2] - s[s.size() - 1]), largestStep);
        // No 100 ms of the loop is silent.
        const std::size_t window = kRate / 10;
        for (std::size_t from = 0; from + window < s.size(); from += window) {
            double e = 0;
            for (std::size_t i = from; i < from + window; ++i) e += static_cast<double>(s[i]) * s[i];
            EXPECT_GT(std::sqrt(e / window), 0.01) << "window at " << from;
        }
        EXPECT_EQ(l.make(kRate), s);
    }
}

} // namespace
} // namespace dr
