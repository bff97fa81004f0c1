// The mixer: pitch and rate, the voice limit, the limiter, boosts, and no
// allocation while mixing.
#include "platform/audio/Mixer.h"
#include "platform/audio/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dr {
namespace {

// The command carries a bare pointer into `clip`, so the vector must stay alive and unchanged for
// as long as a voice may read it.
AudioCommand Start(const std::vector<float>& clip, int sound = 0, float pitch = 1, float gain = 1) {
    return {AudioCommand::Type::Start, sound, clip.data(), static_cast<int>(clip.size()), pitch, gain};
}

// Mixes on the calling thread, which here stands in for the audio thread: queued commands take
// effect in this call. The 99 fill makes a frame that Mix left unwritten stand out.
std::vector<float> Mono(Mixer& m, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames), 99.0f);
    m.Mix(out.data(), frames, 1);
    return out;
}

// A straight ramp makes the output tell the read position: between two samples, interpolation
// still gives 0.005 times the position. At pitch 2 and rate 0.85 the voice moves 1.7 samples per
// frame, so frame 10 reads position 17 and gives 0.085.
TEST(Mixer, PlaysTheClipAtItsPitchTimesTheRateAndEndsTheVoiceAtItsEnd) {
    std::vector<float> ramp(101);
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
        // The voice ends on reaching position 100, the last sample. At speed 1.7 that is 58.8
        // frames, so frames 0 to 58 sound and frame 59 is silent.
        const int playing = static_cast<int>(std::ceil(100 / c.speed));
        for (int i = 0; i < 400; ++i) {
            const float expected = i < playing ? 0.005f * c.speed * static_cast<float>(i) : 0.0f;
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-4f) << "frame " << i;
        }
        EXPECT_EQ(m.ActiveVoices(), 0);
    }
}

// Each level is double the one before, so each set of playing voices has its own sum. Giving up
// the short clip leaves 0.23; giving up the 0.01 voice instead would leave 0.30.
TEST(Mixer, AFullVoiceTableGivesUpItsMostDecayedVoice) {
    // Constant clips whose levels tell in the sum which voices play.
    const std::vector<float> a(1000, 0.01f), b(1000, 0.02f), c(1000, 0.04f), shortD(100, 0.08f), e(1000, 0.16f);
    Mixer m(4);
    m.SetMasterGain(1);
    for (const auto* clip : {&a, &b, &c, &shortD}) m.Post(Start(*clip));
    // This call also moves the voices on by 50 frames, which sets up how far each has decayed
    // before the fifth start arrives.
    EXPECT_NEAR(Mono(m, 50)[10], 0.15f, 1e-6f);
    m.Post(Start(e)); // d is half through its clip, the others a twentieth
    const std::vector<float> out = Mono(m, 10);
    EXPECT_EQ(m.ActiveVoices(), 4);
    EXPECT_NEAR(out[5], 0.01f + 0.02f + 0.04f + 0.16f, 1e-6f);
}

// The slightly different pitches let the sines drift in and out of phase, so the level of the sum
// keeps changing while the limiter works. The 20 blocks read under 10000 of the 48000 samples, so
// no voice ends by itself and the table stays full.
TEST(Mixer, FortyFullScaleVoicesAreLimitedWithoutClipping) {
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(0.05f * static_cast<float>(i));
    Mixer m(32);
    for (int i = 0; i < 40; ++i) m.Post(Start(tone, i, 1.0f + 0.001f * static_cast<float>(i)));
    EXPECT_EQ(m.ActiveVoices(), 0) << "nothing plays before the audio thread takes the commands";
    std::vector<float> out(480 * 2);
    float loudest = 0;
    for (int block = 0; block < 20; ++block) {
        m.Mix(out.data(), 480, 2);
        // Samples are interleaved left and right, so i / 2 is the frame within the block. The
        // first 32 frames of each block need only stay within full scale.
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
    EXPECT_GT(loudest, 0.8f) << "limited to the ceiling, not silenced";
    EXPECT_LT(m.LimiterGain(), 0.5f);
}

// Each voice adds 0.1 times its gain. The first boost of 0.5 lifts sound 3 from 0.1 to 0.15, and
// with sound 4 the sum is 0.25.
TEST(Mixer, BoostMakesTheLatestVoiceOfTheSoundLouderUpToTwiceItsGain) {
    const std::vector<float> level(10000, 0.1f);
    Mixer m(8);
    m.SetMasterGain(1);
    m.Post(Start(level, 3, 1, 1));
    m.Post(Start(level, 4, 1, 1)); // another sound: untouched by boosts of 3
    EXPECT_NEAR(Mono(m, 8)[4], 0.2f, 1e-6f);
    m.Post({AudioCommand::Type::Boost, 3, nullptr, 0, 1, 0.5f});
    EXPECT_NEAR(Mono(m, 8)[4], 0.25f, 1e-6f);
    // Five more boosts would go well past double, but the gain stops at 2: 0.2 plus the untouched
    // 0.1 gives 0.3.
    for (int i = 0; i < 5; ++i) m.Post({AudioCommand::Type::Boost, 3, nullptr, 0, 1, 0.5f});
    EXPECT_NEAR(Mono(m, 8)[4], 0.3f, 1e-6f);
    EXPECT_EQ(m.ActiveVoices(), 2) << "a boost starts no voice";
    m.Post({AudioCommand::Type::StopAll});
    EXPECT_EQ(Mono(m, 8)[4], 0.0f);
    EXPECT_EQ(m.ActiveVoices(), 0);
}

// The clip, the mixer and the output are all built before counting starts. The counter sees the
// current thread only, so posting and mixing both run here.
TEST(Mixer, MixingAllocatesNothing) {
    std::vector<float> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(0.01f * static_cast<float>(i));
    Mixer m(32, 256);
    std::vector<float> out(2048 * 2);
    {
        // Proves first that the replaced operator new is in use, since a counter that saw nothing
        // would also report 0 below. The block ends the probe before the real counter starts.
        test::AllocationCounter probe;
        std::vector<int> made(3);
        EXPECT_EQ(probe.Count(), 1) << "the counter sees allocations";
    }
    test::AllocationCounter counter;
    for (int i = 0; i < 40; ++i) {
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

// Nothing takes commands until Mix runs, so exactly kCapacity posts fit. Mix then takes every
// queued start, even though the table has only four voices.
TEST(Mixer, AFullCommandRingRefusesInsteadOfWaiting) {
    const std::vector<float> clip(100, 0.1f);
    Mixer m(4);
    for (std::size_t i = 0; i < AudioCommandQueue::kCapacity; ++i) ASSERT_TRUE(m.Post(Start(clip)));
    EXPECT_FALSE(m.Post(Start(clip)));
    std::vector<float> out(64);
    m.Mix(out.data(), 64, 1);
    EXPECT_TRUE(m.Post(Start(clip))) << "mixing empties the ring";
}

} // namespace
} // namespace dr
