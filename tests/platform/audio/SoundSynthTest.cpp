// The synthesized effects: each is a short, full-scale clip with silent ends,
// the same on every call, and unlike the others.
#include "platform/audio/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace dr {
namespace {

// Checks each effect by properties that hold for any good clip instead of by stored samples, so an
// effect can be retuned without touching the test as long as it keeps within its row's length
// limits.
TEST(SoundSynth, EveryEffectIsShortFullScaleSilentAtItsEndsAndRepeatable) {
    struct Effect {
        const char* name;
        std::vector<float> (*make)(int);
        float minSeconds, maxSeconds;
    };
    const Effect effects[] = {
        {"whoosh", SoundSynth::Whoosh, 0.1f, 0.3f},
        {"blip", SoundSynth::Blip, 0.04f, 0.15f},
        {"thud", SoundSynth::Thud, 0.08f, 0.25f},
        {"crack", SoundSynth::Crack, 0.08f, 0.25f},
        {"clink", SoundSynth::Clink, 0.2f, 0.5f},
        {"drop", SoundSynth::Drop, 0.15f, 0.5f},
        {"shatter", SoundSynth::Shatter, 0.2f, 0.6f},
        {"jingle up", SoundSynth::JingleUp, 0.4f, 1.2f},
        {"jingle down", SoundSynth::JingleDown, 0.4f, 1.2f},
        {"tick", SoundSynth::Tick, 0.01f, 0.06f},
    };
    const int rate = 48000;
    // Keeps the clips made so far, so each new one is compared with all before it and every pair
    // is covered once.
    std::vector<std::vector<float>> made;
    for (const Effect& e : effects) {
        SCOPED_TRACE(e.name);
        const std::vector<float> s = e.make(rate);
        const float seconds = static_cast<float>(s.size()) / rate;
        EXPECT_GE(seconds, e.minSeconds);
        EXPECT_LE(seconds, e.maxSeconds);
        float peak = 0, energy = 0;
        for (float v : s) {
            // Needed before the peak: std::max(peak, NaN) returns peak, so a NaN would leave no
            // trace there.
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
            energy += v * v;
        }
        EXPECT_NEAR(peak, 1.0f, 1e-5f);
        // This is the mean square. In a clip of 4800 samples, a single sample of 1 among zeros
        // gives only about 0.0002.
        EXPECT_GT(energy / static_cast<float>(s.size()), 0.002f) << "a sound, not a lone spike";
        // No click: it starts from silence and the last millisecond is quiet.
        for (int i = 0; i < rate / 1000; ++i)
            EXPECT_LT(std::abs(s[s.size() - 1 - static_cast<std::size_t>(i)]), 0.05f) << "end " << i;
        EXPECT_EQ(s.front(), 0.0f);
        EXPECT_EQ(s.back(), 0.0f);
        // Exact equality, so noise in an effect has to come out the same on each call.
        EXPECT_EQ(e.make(rate), s) << "the same samples on every call";
        for (const auto& other : made) EXPECT_NE(other, s);
        made.push_back(s);
    }
}

} // namespace
} // namespace dr
