// The mixer: pitch and rate, the voice limit and budgets, buses and ducking,
// looping music, the limiter, boosts, and no allocation while mixing.
#include "platform/audio/Mixer.h"
#include "platform/audio/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dr {
namespace {

// The command carries only a raw pointer into the clip, so the vector must outlive every Mix that
// may still play it. Passing a temporary here would leave the mixer reading freed memory.
AudioCommand Start(const std::vector<float>& clip, int sound = 0, float pitch = 1, float gain = 1) {
    return {AudioCommand::Type::Start, sound, clip.data(), static_cast<int>(clip.size()), pitch, gain};
}

// Prefills with 99, a level no test expects, so a frame that Mix fails to write shows up in the
// checks. Mix also takes the posted commands, and voices carry on from call to call, so even a
// call whose result is dropped moves the test forward.
std::vector<float> Mono(Mixer& m, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames), 99.0f);
    m.Mix(out.data(), frames, 1);
    return out;
}

TEST(Mixer, PlaysTheClipAtItsPitchTimesTheRateAndEndsTheVoiceAtItsEnd) {
    std::vector<float> ramp(101);
    // The level gives away the clip position: an output of 0.25 can only come from sample 50.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.005f * static_cast<float>(i); // up to 0.5
    struct Case {
        float pitch, rate, speed; // speed: clip samples per output frame
    };
    for (const Case c :
         {Case{1, 1, 1}, Case{2, 1, 2}, Case{0.5f, 1, 0.5f}, Case{1, 0.5f, 0.5f}, Case{2, 0.85f, 1.7f}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " rate " << c.rate);
        Mixer m(4);
        m.SetMasterGain(1);
        m.SetRate(c.rate);
        ASSERT_TRUE(m.Post(Start(ramp, 0, c.pitch)));
        const std::vector<float> out = Mono(m, 400);
        // The voice ends on reaching sample 100, which is itself never heard. At speed 2 that is
        // 50 frames; at 1.7 it is ceil(58.8) = 59, the last one reading position 98.6.
        const int playing = static_cast<int>(std::ceil(100 / c.speed));
        for (int i = 0; i < 400; ++i) {
            // Positions between samples are interpolated linearly: at speed 0.5, frame 1 lies
            // halfway between 0 and 0.005 and must give 0.0025.
            const float expected = i < playing ? 0.005f * c.speed * static_cast<float>(i) : 0.0f;
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-4f) << "frame " << i;
        }
        EXPECT_EQ(m.ActiveVoices(), 0);
    }
}

TEST(Mixer, AFullVoiceTableGivesUpItsMostDecayedVoice) {
    // Constant clips whose levels tell in the sum which voices play.
    const std::vector<float> a(1000, 0.01f), b(1000, 0.02f), c(1000, 0.04f), shortD(100, 0.08f), e(1000, 0.16f);
    Mixer m(4);
    m.SetMasterGain(1);
    for (const auto* clip : {&a, &b, &c, &shortD}) m.Post(Start(*clip));
    // These 50 frames also age the voices, which is what sets d apart from the others when the
    // next start needs a voice.
    EXPECT_NEAR(Mono(m, 50)[10], 0.15f, 1e-6f);
    m.Post(Start(e)); // d is half through its clip, the others a twentieth
    const std::vector<float> out = Mono(m, 10);
    EXPECT_EQ(m.ActiveVoices(), 4);
    EXPECT_NEAR(out[5], 0.01f + 0.02f + 0.04f + 0.16f, 1e-6f);
}

TEST(Mixer, FortyFullScaleVoicesAreLimitedWithoutClipping) {
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(0.05f * static_cast<float>(i));
    Mixer m(32);
    // Eight more starts than voices. The pitches run from 1 to 1.039, so the tones drift against
    // each other; even the fastest uses under 10000 of its 48000 samples in the 20 blocks, so no
    // voice ends before the count of 32 is checked.
    for (int i = 0; i < 40; ++i) m.Post(Start(tone, i, 1.0f + 0.001f * static_cast<float>(i)));
    EXPECT_EQ(m.ActiveVoices(), 0) << "nothing plays before the audio thread takes the commands";
    std::vector<float> out(480 * 2);
    float loudest = 0;
    for (int block = 0; block < 20; ++block) {
        m.Mix(out.data(), 480, 2);
        for (std::size_t i = 0; i < out.size(); i += 2) {
            ASSERT_EQ(out[i], out[i + 1]) << "both channels carry the same mono mix";
            ASSERT_LE(std::abs(out[i]), 1.0f);
            // Past the short attack ramp of a cut, the limiter holds the ceiling.
            if (i / 2 >= 32) {
                ASSERT_LE(std::abs(out[i]), Mixer::kCeiling + 1e-5f) << "block " << block;
            }
            loudest = std::max(loudest, std::abs(out[i]));
        }
    }
    EXPECT_EQ(m.ActiveVoices(), 32);
    EXPECT_GT(loudest, Mixer::kKnee) << "bent towards the ceiling, not silenced";
    EXPECT_LT(m.LimiterGain(), 0.5f);
}

// Works on a copy and returns it, so it can wrap Start and set the fields that Start leaves alone.
AudioCommand On(AudioCommand c, AudioBus bus, int budget = 0, bool loop = false, bool ducks = false) {
    c.bus = bus;
    c.budget = budget;
    c.loop = loop;
    c.ducks = ducks;
    return c;
}

TEST(Mixer, ASoundPastItsBudgetTakesOverItsOwnOldestVoice) {
    // The table of eight never fills, so only the budget can force a voice out. Sound 9 starts
    // first: if the mixer took the oldest voice of all, 0.1 would be missing from the sum instead
    // of 0.01.
    const std::vector<float> a(1000, 0.01f), b(1000, 0.02f), c(1000, 0.04f), other(1000, 0.1f);
    Mixer m(8);
    m.SetMasterGain(1);
    m.Post(On(Start(other, 9), AudioBus::Effect, 1));
    m.Post(On(Start(a, 5), AudioBus::Effect, 2));
    m.Post(On(Start(b, 5), AudioBus::Effect, 2));
    EXPECT_NEAR(Mono(m, 10)[5], 0.13f, 1e-6f);
    m.Post(On(Start(c, 5), AudioBus::Effect, 2)); // a, the oldest of sound 5, gives way
    EXPECT_NEAR(Mono(m, 10)[5], 0.1f + 0.02f + 0.04f, 1e-6f);
    EXPECT_EQ(m.ActiveVoices(), 3) << "free voices stay free: the budget is the sound's own";
}

TEST(Mixer, DuckingEffectsPushTheBedDownAndAnyEffectPushesTheMusicDown) {
    // Constant levels, one bus at a time: the sum less the effect is that bus at its ducked gain.
    const std::vector<float> level(96000, 0.1f), effect(4800, 0.2f);
    struct Case {
        const char* name;
        AudioBus bus;
        bool effect, ducks;
        float lowest, highest; // the bus's gain while the effect plays
    };
    for (const Case& c : {
             Case{"bed alone", AudioBus::Bed, false, false, 1, 1},
             Case{"bed under an effect", AudioBus::Bed, true, false, 1, 1},
             Case{"bed under a ducking effect", AudioBus::Bed, true, true, Mixer::kBedDuck, Mixer::kBedDuck},
             Case{"music alone", AudioBus::Music, false, false, 1, 1},
             Case{"music under an effect", AudioBus::Music, true, false, Mixer::kMusicFloor, 0.6f},
         }) {
        SCOPED_TRACE(c.name);
        Mixer m(8, 480);
        m.SetMasterGain(1);
        m.Post(On(Start(level, 1), c.bus, 0, c.bus == AudioBus::Music));
        if (c.effect) m.Post(On(Start(effect, 3), AudioBus::Effect, 0, false, c.ducks));
        // The gain gets one buffer to move before the next is measured at its middle. The bed must
        // have reached its ducked level by then, while the music need only lie between its floor
        // and 0.6.
        Mono(m, 480);
        const float gain = (Mono(m, 480)[240] - (c.effect ? 0.2f : 0.0f)) / 0.1f;
        EXPECT_GE(gain, c.lowest - 1e-3f);
        EXPECT_LE(gain, c.highest + 1e-3f);
        // Once the effect has ended, the bus comes back.
        for (int i = 0; i < 150; ++i) Mono(m, 480);
        EXPECT_NEAR(Mono(m, 480)[240], 0.1f, 2e-3f);
    }
}

TEST(Mixer, MusicLoopsUntilStoppedKeepsItsTempoAndIsNeverTakenForAnEffect) {
    // Sample 100 repeats sample 0, so interpolation across the seam has the right neighbour and
    // the loop's period is 100 samples, not 101.
    std::vector<float> loop(101);
    for (std::size_t i = 0; i < loop.size(); ++i)
        loop[i] = 0.001f * static_cast<float>(i % 100); // 0 .. 0.099, then 0 again
    const std::vector<float> knock(1000, 0.1f);
    Mixer m(2);
    m.SetMasterGain(1);
    m.SetRate(0.5f); // slow motion: the effects slow down, the music does not
    m.Post(On(Start(loop, 7), AudioBus::Music, 1, true));
    // Three and a half rounds, so the seam is crossed three times. Had the music followed the rate
    // of 0.5, frame 99 would give 0.0495 instead of 0.099.
    const std::vector<float> out = Mono(m, 350);
    for (int i = 0; i < 350; ++i)
        ASSERT_NEAR(out[static_cast<std::size_t>(i)], 0.001f * static_cast<float>(i % 100), 1e-5f) << i;
    // Two effects on a table of two voices: the second takes the first, not the music.
    m.Post(Start(knock, 1));
    m.Post(Start(knock, 2));
    // The size is bound to match; the call is there to make the mixer take both starts before the
    // voices are counted.
    EXPECT_EQ(Mono(m, 10).size(), 10u);
    EXPECT_EQ(m.ActiveVoices(), 2);
    // A stop fades the loop out over about 30 ms (1440 frames) instead of cutting it.
    m.Post({AudioCommand::Type::Stop, 2});
    m.Post({AudioCommand::Type::Stop, 7});
    // Long enough to run past the end of the fade. Each 100-frame window below spans one whole
    // round of the loop wherever it begins, so the peaks differ by the fade alone.
    const std::vector<float> fading = Mono(m, 1500);
    EXPECT_EQ(m.ActiveVoices(), 0);
    std::vector<float> peaks; // the loop's peak in each 100-frame period
    for (std::size_t from = 0; from + 100 <= fading.size(); from += 100)
        peaks.push_back(*std::max_element(fading.begin() + static_cast<long>(from),
                                          fading.begin() + static_cast<long>(from + 100)));
    EXPECT_GT(peaks.front(), 0.09f) << "no cut at the stop";
    EXPECT_LT(peaks.back(), 0.01f);
    EXPECT_TRUE(std::is_sorted(peaks.rbegin(), peaks.rend())) << "it only gets quieter";
    EXPECT_EQ(Mono(m, 10)[5], 0.0f);
}

TEST(Mixer, TheLimiterLeavesMixesBelowItsKneeAloneAndCountsTheBuffersItCut) {
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(0.05f * static_cast<float>(i));
    Mixer m(32, 480);
    m.SetMasterGain(1);
    m.Post(Start(tone, 0, 1, 0.45f));
    std::vector<float> out(480 * 2);
    // Each call is exactly one work buffer, so 20 calls count as 20 mixes. A peak of 0.45 must
    // leave the gain at exactly 1, not merely close to it.
    for (int i = 0; i < 20; ++i) m.Mix(out.data(), 480, 2);
    EXPECT_EQ(m.GetStats().mixes, 20);
    EXPECT_EQ(m.GetStats().limitedOver1dB, 0);
    EXPECT_EQ(m.LimiterGain(), 1.0f);
    for (int i = 1; i < 4; ++i) m.Post(Start(tone, i, 1, 0.45f)); // four times the level: past the ceiling
    // The tone's period is about 126 frames, so every 480-frame buffer holds several peaks and all
    // ten are counted as cut.
    for (int i = 0; i < 10; ++i) m.Mix(out.data(), 480, 2);
    EXPECT_EQ(m.GetStats().limitedOver1dB, 10);
    EXPECT_LT(m.GetStats().lowestGain, 0.75f);
    m.Reset();
    EXPECT_EQ(m.GetStats().mixes, 0);
    EXPECT_EQ(m.ActiveVoices(), 0);
    EXPECT_EQ(m.LimiterGain(), 1.0f);
}

TEST(Mixer, BoostMakesTheLatestVoiceOfTheSoundLouderUpToTwiceItsGain) {
    const std::vector<float> level(10000, 0.1f);
    Mixer m(8);
    m.SetMasterGain(1);
    m.Post(Start(level, 3, 1, 1));
    m.Post(Start(level, 4, 1, 1)); // another sound: untouched by boosts of 3
    EXPECT_NEAR(Mono(m, 8)[4], 0.2f, 1e-6f);
    // In a boost the last number is the gain to add, and no clip is needed. Sound 3 goes from 1 to
    // 1.5, so the sum is 0.15 + 0.1.
    m.Post({AudioCommand::Type::Boost, 3, nullptr, 0, 1, 0.5f});
    EXPECT_NEAR(Mono(m, 8)[4], 0.25f, 1e-6f);
    // Six boosts would add up to a gain of 4 and a sum of 0.5; the cap of 2 keeps it at 0.2 + 0.1.
    for (int i = 0; i < 5; ++i) m.Post({AudioCommand::Type::Boost, 3, nullptr, 0, 1, 0.5f});
    EXPECT_NEAR(Mono(m, 8)[4], 0.3f, 1e-6f);
    EXPECT_EQ(m.ActiveVoices(), 2) << "a boost starts no voice";
    m.Post({AudioCommand::Type::StopAll});
    // Unlike a single Stop, which fades, StopAll is already silent by the fifth frame.
    EXPECT_EQ(Mono(m, 8)[4], 0.0f);
    EXPECT_EQ(m.ActiveVoices(), 0);
}

TEST(Mixer, MixingAllocatesNothing) {
    std::vector<float> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(0.01f * static_cast<float>(i));
    Mixer m(32, 256);
    std::vector<float> out(2048 * 2);
    {
        test::AllocationCounter probe;
        std::vector<int> made(3);
        EXPECT_EQ(probe.Count(), 1) << "the counter sees allocations";
    }
    // From here to the end of the test every operator new on this thread counts, posting included.
    // Buffers and clips must therefore be made above this line.
    test::AllocationCounter counter;
    for (int i = 0; i < 40; ++i) {
        // Forty starts on 32 voices also send the mixer through taking over a voice, which must
        // not allocate either.
        m.Post(Start(tone, i % 10, 0.5f + 0.05f * static_cast<float>(i)));
        m.Post({AudioCommand::Type::Boost, i % 10, nullptr, 0, 1, 0.1f});
    }
    m.Mix(out.data(), 2048, 2); // more frames than the work buffer: mixed in pieces
    m.SetRate(0.85f);
    m.Mix(out.data(), 480, 2);
    m.Post({AudioCommand::Type::StopAll});
    m.Mix(out.data(), 480, 2);
    EXPECT_EQ(counter.Count(), 0);
}

TEST(Mixer, AFullCommandRingRefusesInsteadOfWaiting) {
    const std::vector<float> clip(100, 0.1f);
    Mixer m(4);
    // Nothing mixes in between, so the ring fills to exactly its capacity and the next post must
    // be turned away.
    for (std::size_t i = 0; i < AudioCommandQueue::kCapacity; ++i) ASSERT_TRUE(m.Post(Start(clip)));
    EXPECT_FALSE(m.Post(Start(clip)));
    std::vector<float> out(64);
    m.Mix(out.data(), 64, 1);
    EXPECT_TRUE(m.Post(Start(clip))) << "mixing empties the ring";
}

} // namespace
} // namespace dr
