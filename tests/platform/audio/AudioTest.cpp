// The sound front: rate limiting, counting and observing, how starts are
// voiced (voice gaps, folds, sounds that are only voicing), no commands
// without an output, and the render that stands in for a device.
#include "platform/audio/Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dr {
namespace {

struct Observed {
    std::vector<std::string> names;
    std::vector<float> pitches;
};

// Audio::Get() hands every test the same object, so counts and registered sounds would carry over
// between tests. SetUp clears the counts and registers the clips again; a known name gets its old
// id back, so repeating this does no harm.
class AudioFront : public ::testing::Test {
  protected:
    void SetUp() override {
        Audio& a = Audio::Get();
        a.ResetCounts();
        a.SetObserver([this](const std::string& name, float pitch) {
            seen.names.push_back(name);
            seen.pitches.push_back(pitch);
        });
        knock = a.Register("test.knock", std::vector<float>(4800, 0.5f), 0.5f);
        bell = a.Register("test.bell", std::vector<float>(4800, 0.25f), 0.5f);
    }
    void TearDown() override {
        // The observer writes into this fixture's `seen`, so it must be removed before the fixture
        // is destroyed, or a later Play would call into a dead object.
        Audio::Get().SetObserver(nullptr);
        Audio::Get().ResetCounts();
    }
    Observed seen;
    Audio::SoundId knock = -1, bell = -1;
};

TEST_F(AudioFront, TheSameSoundStartsAtMostOncePer30Milliseconds) {
    struct Step {
        bool knock;
        double t;
        bool starts;
    };
    // Knock starts at 1.000, 1.030, 1.061 and 0.500, so four starts. If the refused call at 1.029
    // moved the window, the one at 1.030 would be refused too.
    const Step steps[] = {
        {true, 1.000, true},  {true, 1.010, false}, {false, 1.010, true}, // another sound is not held back
        {true, 1.029, false}, {true, 1.030, true},                        // 30 ms after the last start
        {true, 1.045, false}, {true, 1.059, false}, {true, 1.061, true},  // merged calls do not move the window
        {true, 0.500, true},                                              // a clock that went back: a new run
    };
    int knocks = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.knock ? "knock" : "bell") << " at " << s.t);
        EXPECT_EQ(Audio::Get().Play(s.knock ? knock : bell, 1.0f, s.t), s.starts);
        knocks += s.knock && s.starts ? 1 : 0;
    }
    EXPECT_EQ(Audio::Get().Count("test.knock"), knocks);
    EXPECT_EQ(Audio::Get().Count("test.bell"), 1);
    EXPECT_EQ(seen.names.size(), static_cast<std::size_t>(knocks + 1)) << "only started sounds are observed";
}

TEST_F(AudioFront, AVolleyOfFortyIsFewerStartsNeverCloserThanTheWindow) {
    // Forty discs leaving the hand 25 ms apart, seen at 60 frames per second.
    std::vector<double> started;
    for (int i = 0; i < 40; ++i) {
        // 25 ms is 1.5 frames, so rounding up puts the calls on frames 0, 2, 3, 5, 6, 8 and so on.
        // A gap of one frame (16.7 ms) is refused, which leaves frames 0, 2, 5, 8: about 21 of the
        // 40.
        const double t = std::ceil(i * 0.025 * 60.0) / 60.0;
        if (Audio::Get().Play(knock, 1.0f, 3.0 + t)) started.push_back(t);
    }
    EXPECT_LT(started.size(), 40u);
    EXPECT_GE(started.size(), 20u) << "the volley keeps its rhythm, about one start per two frames";
    // The small slack absorbs rounding in the frame times.
    for (std::size_t i = 1; i < started.size(); ++i) EXPECT_GE(started[i] - started[i - 1], Audio::kMinInterval - 1e-9);
}

TEST_F(AudioFront, CountsListEveryRegisteredSoundAndUnknownIdsPlayNothing) {
    Audio& a = Audio::Get();
    EXPECT_EQ(a.Register("test.knock", std::vector<float>(10, 1.0f), 1.0f), knock) << "a known name keeps its clip";
    EXPECT_FALSE(a.Play(-1, 1.0f, 0));
    // The count itself serves as the first id past the registered ones.
    EXPECT_FALSE(a.Play(a.SoundCount(), 1.0f, 0));
    a.Play(bell, 1.5f, 2.0);
    EXPECT_EQ(seen.names, std::vector<std::string>{"test.bell"});
    EXPECT_EQ(seen.pitches, std::vector<float>{1.5f});
    const nlohmann::json counts = a.CountsJson();
    EXPECT_EQ(counts["test.knock"], 0);
    EXPECT_EQ(counts["test.bell"], 1);
    EXPECT_EQ(a.Name(bell), "test.bell");
    EXPECT_EQ(a.Find("test.none"), -1);
}

TEST_F(AudioFront, WithoutADeviceTheMixerGetsNoCommands) {
    Audio& a = Audio::Get();
    ASSERT_FALSE(a.Device().IsOpen());
    for (int i = 0; i < 300; ++i) a.Play(knock, 1.0f, 10.0 + i * 0.05); // more than the ring holds
    // Filled with ones, so a zero afterwards proves that Mix wrote silence. Mix is also what takes
    // queued commands, so voices are counted only after it.
    std::vector<float> out(64, 1.0f);
    a.GetMixer().Mix(out.data(), 32, 2);
    EXPECT_EQ(a.GetMixer().ActiveVoices(), 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(a.Count("test.knock"), 300) << "counted and traced all the same";
}

TEST_F(AudioFront, StartsWithinAVoiceGapOrFoldedIntoAnotherSoundAreCountedButThickenAVoice) {
    // Rendered to a file, so the mixer gets the commands; a short render mixes them.
    Audio& a = Audio::Get();
    const std::string file = ::testing::TempDir() + "/front.wav";
    std::string error;
    ASSERT_TRUE(a.BeginRender(file, error)) << error;
    Audio::Style gapped;
    gapped.voiceGap = 0.1;
    const Audio::SoundId blip = a.Register("test.blip", std::vector<float>(48000, 0.1f), 1.0f, gapped);
    Audio::Style voicing;
    voicing.traced = false;
    const Audio::SoundId swell = a.Register("test.swell", std::vector<float>(48000, 0.1f), 1.0f, voicing);
    struct Step {
        Audio::SoundId id;
        double t;
        Audio::SoundId foldInto;
        int voicesAfter;
    };
    const Step steps[] = {
        {blip, 20.00, -1, 1},     // a voice
        {blip, 20.05, -1, 1},     // within the gap: thickens it
        {blip, 20.12, -1, 2},     // past the gap from the last voice: a second voice
        {swell, 20.20, -1, 3},    // voicing only: plays, but is neither counted nor observed
        {knock, 20.25, swell, 3}, // folded: counted and observed, thickens the swell
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_TRUE(a.Play(s.id, Audio::Cue{1.0f, 1.0f, s.foldInto}, s.t));
        a.Render(0.01);
        EXPECT_EQ(a.GetMixer().ActiveVoices(), s.voicesAfter);
    }
    EXPECT_EQ(a.Count("test.blip"), 3);
    EXPECT_EQ(a.Count("test.knock"), 1);
    EXPECT_FALSE(a.CountsJson().contains("test.swell"));
    EXPECT_EQ(seen.names, (std::vector<std::string>{"test.blip", "test.blip", "test.blip", "test.knock"}));
    std::string opening;
    EXPECT_FALSE(a.OpenDevice(opening)) << "a render and a device never share the mixer";
    EXPECT_NE(opening.find("rendered"), std::string::npos) << opening;
    ASSERT_TRUE(a.EndRender(error)) << error;
    a.GetMixer().Reset();
}

TEST_F(AudioFront, ARenderWritesWholeFramesAndCarriesTheFractionsOver) {
    Audio& a = Audio::Get();
    const std::string file = ::testing::TempDir() + "/frames.wav";
    std::string error;
    ASSERT_TRUE(a.BeginRender(file, error)) << error;
    // Thirds of a 60th of a second are 266.67 frames each: the fractions add up to whole frames.
    for (int i = 0; i < 9; ++i) a.Render(1.0 / 180);
    EXPECT_EQ(a.RenderJson()["frames"], 2400);
    EXPECT_EQ(a.RenderJson()["buffers"], 9) << "a call shorter than 10 ms is one buffer";
    a.Render(0.025);
    EXPECT_EQ(a.RenderJson()["frames"], 3600);
    EXPECT_EQ(a.RenderJson()["buffers"], 12) << "a longer one is cut into 10 ms buffers";
    ASSERT_TRUE(a.EndRender(error)) << error;
    EXPECT_FALSE(a.Rendering());
    EXPECT_FALSE(a.BeginRender(::testing::TempDir() + "/no/such/dir/x.wav", error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    a.GetMixer().Reset();
}

} // namespace
} // namespace dr
