// Sound through the headless runner, the way a player plays: which sounds a
// level makes and in what order, the rate limit under a large volley, the
// sound switch across a relaunch, and no audio device in a headless run.
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using dr::test::RunnerHarness;
using dr::test::RunResult;

namespace {

std::string Fixture(const std::string& name) { return std::string(DR_TEST_FIXTURES) + "/" + name; }

/// The sound names of the trace, with the match states between them ("STATE X").
std::vector<std::string> Story(const RunResult& r) {
    std::vector<std::string> out;
    for (const auto& l : r.trace) {
        const std::string kind = l.value("kind", "");
        if (kind == "sound") out.push_back(l.value("name", ""));
        if (kind == "state") out.push_back("STATE " + l.value("value", ""));
    }
    return out;
}

/// Index of the first `what` at or after `from`, or -1.
long Find(const std::vector<std::string>& story, const std::string& what, long from = 0) {
    for (long i = std::max(0L, from); i < static_cast<long>(story.size()); ++i)
        if (story[static_cast<std::size_t>(i)] == what) return i;
    return -1;
}

nlohmann::json Script(std::vector<std::pair<double, std::string>> controls) {
    nlohmann::json events = nlohmann::json::array();
    for (const auto& [t, name] : controls) events.push_back({{"t", t}, {"type", "control"}, {"name", name}});
    return {{"events", events}};
}

TEST(SoundRunnerTest, AScriptedLevelSoundsThrowGateHitFinaleAndWinInOrder) {
    RunnerHarness h;
    // Level 1 with an obstacle that takes two discs of the second throw.
    RunResult r =
        h.Run({"--replay", Fixture("replays/full_level.json"), "--level-file", Fixture("match/SoundCourse.json")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.dump["state"], "COMPLETED");
    const std::vector<std::string> story = Story(r);

    // Tap to play ticks; then throw, gates, arrivals; the obstacle cracks; the
    // finale clinks; the coins are thrown; the win jingle; restart ticks.
    const long tap = Find(story, "tick");
    const long playing = Find(story, "STATE PLAYING");
    const long firstThrow = Find(story, "throw");
    const long firstGate = Find(story, "gate");
    const long firstArrive = Find(story, "arrive");
    const long hit = Find(story, "hit");
    const long bonus = Find(story, "STATE BONUS");
    const long clink = Find(story, "clink", bonus);
    const long coinThrow = Find(story, "throw", clink);
    const long win = Find(story, "win");
    const long completed = Find(story, "STATE COMPLETED");
    const long restart = Find(story, "tick", completed);
    for (long i :
         {tap, playing, firstThrow, firstGate, firstArrive, hit, bonus, clink, coinThrow, win, completed, restart})
        ASSERT_GE(i, 0) << testing::PrintToString(story);
    EXPECT_LT(tap, playing);
    EXPECT_LT(playing, firstThrow);
    EXPECT_LT(firstThrow, firstGate);
    EXPECT_LT(firstGate, firstArrive);
    EXPECT_LT(firstArrive, hit) << "the obstacle stands in the second throw";
    EXPECT_LT(hit, bonus);
    EXPECT_EQ(Find(story, "clink"), clink) << "no clink before the finale";
    EXPECT_LT(coinThrow, win);
    EXPECT_EQ(win + 1, completed) << "the win jingle starts as the level is won";
    EXPECT_EQ(Find(story, "gameover"), -1);

    // Each sound line is a started sound; the dump counts them by name.
    std::map<std::string, int> counted;
    for (const auto& l : RunnerHarness::OfKind(r, "sound")) ++counted[l["name"].get<std::string>()];
    for (const auto& [name, n] : r.dump["sounds"].items()) EXPECT_EQ(n.get<int>(), counted[name]) << name;
    EXPECT_EQ(r.dump["sounds"]["hit"], 2);
    EXPECT_EQ(r.dump["sounds"]["win"], 1);
    EXPECT_EQ(r.dump["sounds"]["tick"], 3) << "tap to play and two restart presses";

    // Within a volley the gate blip climbs; the next volley starts low again.
    std::vector<double> gatePitch;
    for (const auto& l : RunnerHarness::OfKind(r, "sound"))
        if (l["name"] == "gate") gatePitch.push_back(l["pitch"].get<double>());
    ASSERT_GE(gatePitch.size(), 4u);
    EXPECT_EQ(gatePitch[0], 1.0);
    EXPECT_GT(gatePitch[1], gatePitch[0]);
    EXPECT_GT(gatePitch[2], gatePitch[1]);
    const auto restarted = std::find(gatePitch.begin() + 1, gatePitch.end(), 1.0);
    EXPECT_NE(restarted, gatePitch.end()) << "the second volley's first blip";
}

TEST(SoundRunnerTest, AFortyDiscVolleyIsRateLimitedNotSilenced) {
    RunnerHarness h;
    RunResult r = h.Run({"--replay", Fixture("replays/straight_throw.json"), "--level-file",
                         Fixture("match/FortyDiscs.json"), "--seconds", "8"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.dump["haptics"]["soft"], 40) << "all forty discs arrived";
    std::map<std::string, std::vector<double>> times;
    for (const auto& l : RunnerHarness::OfKind(r, "sound")) times[l["name"]].push_back(l["t"].get<double>());
    for (const char* name : {"throw", "arrive"}) {
        SCOPED_TRACE(name);
        const std::vector<double>& t = times[name];
        EXPECT_LT(t.size(), 40u) << "one sound per disc would be forty";
        EXPECT_GE(t.size(), 15u) << "the volley still sounds through";
        for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i] - t[i - 1], 0.03 - 1e-6) << "line " << i;
        EXPECT_EQ(r.dump["sounds"][name], static_cast<int>(t.size()));
    }
}

TEST(SoundRunnerTest, SwitchedOffSoundStaysOffAcrossARelaunchAndComesBackWhenSwitchedOn) {
    RunnerHarness h;
    // Open the settings, switch sound off, close them.
    RunResult off =
        h.Run({"--seconds", "2", "--replay",
               h.WriteReplay("off.json",
                             Script({{0.5, "TapToSetting"}, {1.0, "OnSoundPressed"}, {1.5, "TapToSettingClose"}}))});
    ASSERT_EQ(off.exitCode, 0) << off.output;
    EXPECT_EQ(off.dump["prefs"]["isSoundOn"], 0);
    EXPECT_EQ(Story(off), (std::vector<std::string>{"STATE START", "tick"})) << "only the settings control ticked";

    // Relaunch: a whole throw makes no sound and traces no sound line; haptics go on.
    RunResult silent = h.Run({"--seconds", "8", "--replay", Fixture("replays/straight_throw.json")});
    ASSERT_EQ(silent.exitCode, 0) << silent.output;
    EXPECT_TRUE(RunnerHarness::OfKind(silent, "sound").empty());
    for (const auto& [name, n] : silent.dump["sounds"].items()) EXPECT_EQ(n, 0) << name;
    EXPECT_GT(silent.dump["haptics"]["soft"].get<int>(), 0);
    EXPECT_EQ(silent.dump["prefs"]["isSoundOn"], 0);

    // Switched on again: the switch ticks, and the next launch plays.
    RunResult on = h.Run({"--seconds", "2", "--replay",
                          h.WriteReplay("on.json", Script({{0.5, "TapToSetting"}, {1.0, "OnSoundPressed"}}))});
    EXPECT_EQ(on.dump["prefs"]["isSoundOn"], 1);
    EXPECT_EQ(Story(on), (std::vector<std::string>{"STATE START", "tick"}));
    RunResult loud = h.Run({"--seconds", "8", "--replay", Fixture("replays/straight_throw.json")});
    EXPECT_GT(loud.dump["sounds"]["throw"].get<int>(), 0);
}

TEST(SoundRunnerTest, AHeadlessRunOpensNoAudioDevice) {
    // SDL's disk driver writes a file as soon as a device opens (the device
    // test shows it does); a headless run must leave no file behind.
    RunnerHarness h;
    const std::string file = h.WorkDir() + "/audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    RunResult r = h.Run({"--seconds", "4", "--replay", Fixture("replays/straight_throw.json")});
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(r.dump["sounds"]["throw"].get<int>(), 0) << "sounds are still started and traced";
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(r.output.find("audio"), std::string::npos) << r.output;
}

} // namespace
