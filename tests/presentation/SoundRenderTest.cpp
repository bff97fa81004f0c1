// The game's mix heard through --audio-out, the way a player's phone would
// play it: the file itself, a hundred-disc volley under the limiter with the
// hits standing out, runner levels that sound every runner event, and the
// music under its two switches.
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using dr::test::RunnerHarness;
using dr::test::RunResult;

namespace {

std::string Fixture(const std::string& name) { return std::string(DR_TEST_FIXTURES) + "/" + name; }
std::string Level(int n) { return std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level" + std::to_string(n) + ".json"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

/// A render read back: the left channel as floats (the mix is the same on both).
struct Render {
    std::string bytes;
    std::vector<float> left;
    bool channelsMatch = true;

    explicit Render(const std::string& path) : bytes(ReadFile(path)) {
        if (bytes.size() < 44) return;
        for (std::size_t i = 44; i + 3 < bytes.size(); i += 4) {
            const auto l = static_cast<std::int16_t>(U16(bytes, i)), r = static_cast<std::int16_t>(U16(bytes, i + 2));
            channelsMatch = channelsMatch && l == r;
            left.push_back(static_cast<float>(l) / 32768.0f);
        }
    }
    double Seconds() const { return static_cast<double>(left.size()) / 48000.0; }
    /// dBFS of the RMS over [from, from + seconds).
    double RmsDb(double from, double seconds) const {
        const auto a = static_cast<std::size_t>(std::max(0.0, from) * 48000);
        const auto b = std::min(left.size(), a + static_cast<std::size_t>(seconds * 48000));
        double e = 0;
        for (std::size_t i = a; i < b; ++i) e += static_cast<double>(left[i]) * left[i];
        return b > a && e > 0 ? 10 * std::log10(e / static_cast<double>(b - a)) : -200.0;
    }
    double PeakDb() const {
        float peak = 0;
        for (float v : left) peak = std::max(peak, std::abs(v));
        return 20 * std::log10(std::max(peak, 1e-9f));
    }
    double LoudestTenthDb() const {
        double loudest = -200;
        for (double t = 0; t + 0.1 <= Seconds(); t += 0.1) loudest = std::max(loudest, RmsDb(t, 0.1));
        return loudest;
    }
    /// Share of 50 ms windows in [from, to) quieter than -60 dBFS.
    double SilentShare(double from, double to) const {
        int windows = 0, silent = 0;
        for (double t = from; t + 0.05 <= to; t += 0.05, ++windows) silent += RmsDb(t, 0.05) < -60 ? 1 : 0;
        return windows ? static_cast<double>(silent) / windows : 1.0;
    }
};

std::vector<nlohmann::json> Sounds(const RunResult& r, const std::string& name = "") {
    std::vector<nlohmann::json> out;
    for (const auto& l : RunnerHarness::OfKind(r, "sound"))
        if (name.empty() || l["name"] == name) out.push_back(l);
    return out;
}

/// Presses the music switch on the settings screen and closes it.
nlohmann::json MusicSwitch() {
    return {{"events",
             {{{"t", 0.2}, {"type", "control"}, {"name", "TapToSetting"}},
              {{"t", 0.5}, {"type", "control"}, {"name", "OnMusicPressed"}},
              {{"t", 0.8}, {"type", "control"}, {"name", "TapToSettingClose"}}}}};
}

TEST(SoundRenderTest, TheRenderIsAStereoWavInStepWithTheFramesAndTheSameBytesEveryRun) {
    RunnerHarness a, b;
    const std::string fileA = a.WorkDir() + "/a.wav", fileB = b.WorkDir() + "/b.wav";
    const std::vector<std::string> run = {"--replay", Fixture("replays/full_level.json"), "--dt", "0.02"};
    std::vector<std::string> argsA = run, argsB = run;
    argsA.insert(argsA.end(), {"--audio-out", fileA});
    argsB.insert(argsB.end(), {"--audio-out", fileB});
    RunResult ra = a.Run(argsA), rb = b.Run(argsB);
    ASSERT_EQ(ra.exitCode, 0) << ra.output;
    ASSERT_EQ(rb.exitCode, 0) << rb.output;
    const Render wav(fileA);
    EXPECT_EQ(wav.bytes, ReadFile(fileB)) << "the same run renders the same bytes";
    EXPECT_EQ(ra.traceText, rb.traceText);

    ASSERT_GE(wav.bytes.size(), 44u);
    EXPECT_EQ(wav.bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U16(wav.bytes, 20), 1) << "PCM";
    EXPECT_EQ(U16(wav.bytes, 22), 2) << "stereo";
    EXPECT_EQ(U32(wav.bytes, 24), 48000u);
    EXPECT_EQ(U16(wav.bytes, 34), 16);
    EXPECT_EQ(wav.bytes.substr(36, 4), "data");
    EXPECT_EQ(U32(wav.bytes, 40), wav.bytes.size() - 44);
    EXPECT_EQ(U32(wav.bytes, 4), wav.bytes.size() - 8);
    EXPECT_TRUE(wav.channelsMatch);
    // 960 frames of sound for every frame of 20 ms the game ran.
    const long frames = ra.dump["frames"].get<long>();
    EXPECT_EQ(static_cast<long>(wav.left.size()), frames * 960);
    EXPECT_EQ(ra.dump["audio"]["frames"], frames * 960);
    EXPECT_EQ(ra.dump["audio"]["buffers"], frames * 2) << "two 10 ms buffers a frame";

    // The first throw is heard where the trace has it, and the level is not silent while it is played.
    const auto throws = Sounds(ra, "throw");
    ASSERT_FALSE(throws.empty());
    const double t = throws.front()["t"].get<double>();
    EXPECT_GT(wav.RmsDb(t - 0.02, 0.1), wav.RmsDb(t - 0.5, 0.3) + 3) << "the swish stands out of the music";

    // Without --audio-out a run has no render in its dump; a file that cannot be written is a clear error.
    RunResult plain = a.Run(run);
    EXPECT_TRUE(plain.dump["audio"].is_null());
    RunResult bad = a.Run({"--seconds", "1", "--audio-out", a.WorkDir() + "/no/such/dir/x.wav"});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.output.find("no/such/dir/x.wav"), std::string::npos) << bad.output;
}

TEST(SoundRenderTest, AHundredDiscVolleySwellsUnderTheLimiterAndItsHitsStandOut) {
    RunnerHarness h;
    const std::string file = h.WorkDir() + "/volley.wav";
    RunResult r = h.Run({"--replay", Fixture("replays/full_level.json"), "--level-file",
                         Fixture("match/HundredDiscs.json"), "--audio-out", file});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.dump["state"], "COMPLETED");
    ASSERT_GE(r.dump["haptics"]["soft"].get<int>(), 100) << "the hundred discs arrived";
    const Render wav(file);
    EXPECT_LE(wav.PeakDb(), -3.0);
    EXPECT_LE(wav.LoudestTenthDb(), -18.0);
    const double buffers = r.dump["audio"]["buffers"].get<double>();
    EXPECT_LE(r.dump["audio"]["limitedOver1dB"].get<double>(), 0.01 * buffers) << "the limiter rarely works";

    // Every disc still counts as a throw in the trace, and the blips climb over the whole volley.
    const auto throws = Sounds(r, "throw");
    EXPECT_GE(throws.size(), 30u);
    std::vector<double> pitch;
    for (const auto& g : Sounds(r, "gate")) {
        if (g["t"].get<double>() > throws.front()["t"].get<double>() + 2.0) break;
        pitch.push_back(g["pitch"].get<double>());
    }
    ASSERT_GE(pitch.size(), 20u);
    EXPECT_TRUE(std::is_sorted(pitch.begin(), pitch.end()));
    EXPECT_LT(pitch[10], 1.5) << "a hundred discs do not reach the octave in ten blips";
    EXPECT_GT(pitch.back(), 1.5);
    // The blips thin out: fewer than one line per disc.
    EXPECT_LT(pitch.size(), 100u);

    // The obstacle's hits rise well above the volley that was sounding before
    // the first of them (its typical level: the median of its 20 ms windows).
    const auto hits = Sounds(r, "hit");
    ASSERT_FALSE(hits.empty());
    const double first = hits.front()["t"].get<double>() - 1.0 / 60;
    std::vector<double> before;
    for (double t = first - 0.3; t < first - 0.02; t += 0.02) before.push_back(wav.RmsDb(t, 0.02));
    std::sort(before.begin(), before.end());
    const double volley = before[before.size() / 2];
    EXPECT_GT(volley, -45.0) << "the volley was sounding";
    for (const auto& hit : hits) {
        const double t = hit["t"].get<double>() - 1.0 / 60;
        EXPECT_GT(wav.RmsDb(t, 0.03), volley + 6.0) << "hit at " << t;
    }
}

TEST(SoundRenderTest, RunnerLevelsSoundEveryRunnerEvent) {
    RunnerHarness h;
    const std::string file = h.WorkDir() + "/runner.wav";
    RunResult r =
        h.Run({"--level-file", Level(4), "--replay", Fixture("replays/runner_level4.json"), "--audio-out", file});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, int> n;
    for (const auto& l : Sounds(r)) ++n[l["name"].get<std::string>()];
    for (const auto& [name, count] : r.dump["sounds"].items()) EXPECT_EQ(count.get<int>(), n[name]) << name;

    // Each pick-up pops a little higher than the last, as the stack grows.
    const auto pickups = Sounds(r, "pickup");
    ASSERT_GE(pickups.size(), 5u);
    EXPECT_EQ(pickups[0]["pitch"], 1.0);
    EXPECT_GT(pickups[4]["pitch"].get<double>(), pickups[0]["pitch"].get<double>());
    EXPECT_GE(n["fire"], 5) << "each shot at the firing point and at the door";
    EXPECT_GE(n["target"], 1) << "the shots knock the targets";
    EXPECT_GE(n["pile"], 1) << "the spinner block's coins";
    int opened = 0;
    for (const auto& d : r.dump["doors"]) opened += d["opened"].get<bool>() ? 1 : 0;
    EXPECT_EQ(n["door"], opened);
    EXPECT_EQ(n["doorfail"], 0);
    // The slot spins, then its three reels stop one after another, each a little higher.
    ASSERT_EQ(n["slot"], 1);
    const auto reels = Sounds(r, "reel");
    ASSERT_EQ(reels.size(), 3u);
    const double spin = Sounds(r, "slot")[0]["t"].get<double>();
    EXPECT_GT(reels[0]["t"].get<double>(), spin);
    EXPECT_GT(reels[2]["t"].get<double>(), reels[1]["t"].get<double>());
    EXPECT_GT(reels[2]["pitch"].get<double>(), reels[0]["pitch"].get<double>());

    // While the runner is on its way, the music keeps the level from going quiet.
    const Render wav(file);
    double playing = -1, ended = wav.Seconds();
    for (const auto& s : RunnerHarness::OfKind(r, "state")) {
        if (s["value"] == "PLAYING" && playing < 0) playing = s["t"].get<double>();
        if (s["value"] == "COMPLETED") ended = s["t"].get<double>();
    }
    ASSERT_GT(playing, 0);
    EXPECT_LE(wav.SilentShare(playing, ended), 0.4);
    EXPECT_LE(wav.PeakDb(), -3.0);
    // Without the music, the runner's footsteps still carry its walk (the first
    // stretch, from the slide to the first spinner block), and make no sound line.
    RunnerHarness quiet;
    quiet.Run({"--seconds", "1.5", "--replay", quiet.WriteReplay("m.json", MusicSwitch())});
    const std::string walkFile = quiet.WorkDir() + "/walk.wav";
    RunResult walk = quiet.Run({"--level-file", Level(4), "--replay", Fixture("replays/runner_level4.json"),
                                "--seconds", "6", "--audio-out", walkFile});
    ASSERT_EQ(walk.dump["prefs"]["isMusicOn"], 0);
    const Render steps(walkFile);
    EXPECT_LE(steps.SilentShare(playing + 0.2, 6.0), 0.4);
    for (const auto& l : Sounds(walk)) EXPECT_NE(l["name"], "step");

    // A careless run fails the door: it buzzes, then the game-over jingle.
    RunResult careless = h.Run({"--level-file", Level(4), "--replay", Fixture("replays/runner_careless.json")});
    const auto fail = Sounds(careless, "doorfail"), over = Sounds(careless, "gameover");
    ASSERT_EQ(fail.size(), 1u);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_LE(fail[0]["t"].get<double>(), over[0]["t"].get<double>());
    EXPECT_EQ(Sounds(careless, "door").size(), 0u);
}

TEST(SoundRenderTest, MusicPlaysUntilItsOwnSwitchOrTheSoundSwitchIsOffAndIsNeverTraced) {
    RunnerHarness h;
    // The start screen, untouched: only the music sounds.
    const std::string on = h.WorkDir() + "/on.wav";
    RunResult r = h.Run({"--seconds", "3", "--audio-out", on});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Sounds(r).empty()) << "music makes no sound line";
    EXPECT_FALSE(r.dump["sounds"].contains("music"));
    EXPECT_LE(Render(on).SilentShare(0.2, 3.0), 0.05);
    EXPECT_LE(Render(on).LoudestTenthDb(), -18.0) << "a bed under the effects";

    // The music switch: stored as isMusicOn 0, the music stops, the effects go on.
    const std::string off = h.WorkDir() + "/off.wav";
    RunResult switched =
        h.Run({"--seconds", "3", "--audio-out", off, "--replay", h.WriteReplay("m.json", MusicSwitch())});
    ASSERT_EQ(switched.exitCode, 0) << switched.output;
    EXPECT_EQ(switched.dump["prefs"]["isMusicOn"], 0);
    EXPECT_EQ(Sounds(switched, "tick").size(), 3u) << "the settings controls and the music switch";
    EXPECT_GE(Render(off).SilentShare(1.2, 3.0), 0.95);
    // It stays off on the next launch, while the sound switch stays on.
    const std::string later = h.WorkDir() + "/later.wav";
    RunResult next =
        h.Run({"--replay", Fixture("replays/straight_throw.json"), "--seconds", "6", "--audio-out", later});
    EXPECT_EQ(next.dump["prefs"]["isSoundOn"], nullptr);
    EXPECT_GT(Sounds(next, "throw").size(), 0u);
    const Render quiet(later);
    EXPECT_GE(quiet.SilentShare(0.2, 2.0), 0.9) << "no music before the throw, only the tap's tick";
    EXPECT_LT(quiet.SilentShare(2.0, 6.0), 0.95) << "the throw is heard";

    // With the music switch on again but the sound switch off, nothing plays.
    RunnerHarness g;
    const nlohmann::json soundOff = {{"events",
                                      {{{"t", 0.2}, {"type", "control"}, {"name", "TapToSetting"}},
                                       {{"t", 0.5}, {"type", "control"}, {"name", "OnSoundPressed"}},
                                       {{"t", 0.8}, {"type", "control"}, {"name", "TapToSettingClose"}}}}};
    const std::string silent = g.WorkDir() + "/silent.wav";
    RunResult s = g.Run({"--seconds", "3", "--audio-out", silent, "--replay", g.WriteReplay("s.json", soundOff)});
    EXPECT_EQ(s.dump["prefs"]["isSoundOn"], 0);
    EXPECT_EQ(Render(silent).SilentShare(1.0, 3.0), 1.0);
}

} // namespace
