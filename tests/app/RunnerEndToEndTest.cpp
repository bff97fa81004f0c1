// The game played through the headless runner, the way a player would.
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

#include <fstream>

using dr::test::RunnerHarness;
using dr::test::RunResult;

namespace {
std::string Fixture(const std::string& name) { return std::string(DR_TEST_FIXTURES) + "/" + name; }

// The event list needs its own pair of braces around the event's braces; that makes "events" an
// array with one object in it.
nlohmann::json TapOnly() { return {{"events", {{{"t", 0.5}, {"type", "control"}, {"name", "TapToPlay"}}}}}; }
} // namespace

// Nothing is stored before this launch, so level 1 is what the game picks with an empty store.
// Exactly one analytics line may appear, and on frame 1, so a start that is reported twice or late
// fails.
TEST(RunnerEndToEndTest, FreshInstallLoadsLevelOneAndReportsTheStart) {
    RunnerHarness h;
    RunResult r = h.Run({"--seconds", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.dump["levelText"], "Level 1");
    EXPECT_EQ(r.dump["state"], "START");
    ASSERT_FALSE(r.dump["analytics"].empty());
    EXPECT_EQ(r.dump["analytics"][0]["event"], "started");
    EXPECT_EQ(r.dump["analytics"][0]["label"], "level 1");
    auto analytics = RunnerHarness::OfKind(r, "analytics");
    ASSERT_EQ(analytics.size(), 1u);
    EXPECT_EQ(analytics[0]["frame"], 1);
}

TEST(RunnerEndToEndTest, TapToPlayGoesThroughTransitionToPlaying) {
    RunnerHarness h;
    // The run goes on for 0.8 s after PLAYING is due at 0.7 s, so a further state change in that
    // time would show up in the list.
    RunResult r = h.Run({"--seconds", "1.5", "--replay", h.WriteReplay("tap.json", TapOnly())});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto states = RunnerHarness::States(r);
    EXPECT_EQ(states, (std::vector<std::string>{"START", "TRANSITION", "PLAYING"}));
    // States gives only the names; the times are in the trace lines themselves. Entry 0 is START,
    // so entries 1 and 2 are TRANSITION and PLAYING.
    auto lines = RunnerHarness::OfKind(r, "state");
    // The tap lands at 0.5 s; PLAYING follows 0.2 s later.
    EXPECT_NEAR(lines[1]["t"].get<double>(), 0.5, 1e-6);
    EXPECT_NEAR(lines[2]["t"].get<double>(), 0.7, 1e-6);
}

TEST(RunnerEndToEndTest, SameSeedAndReplayGiveTheSameTraceByteForByte) {
    // Two harnesses, because one harness keeps its store between launches and the first run could
    // then change the second.
    RunnerHarness a, b;
    std::string replay = Fixture("replays/straight_throw.json");
    RunResult ra = a.Run({"--seed", "7", "--seconds", "8", "--replay", replay, "--debug-log"});
    RunResult rb = b.Run({"--seed", "7", "--seconds", "8", "--replay", replay, "--debug-log"});
    ASSERT_EQ(ra.exitCode, 0) << ra.output;
    // Two empty traces would also be equal, so the comparison means something only once there is
    // text.
    ASSERT_FALSE(ra.traceText.empty());
    EXPECT_EQ(ra.traceText, rb.traceText);
}

TEST(RunnerEndToEndTest, BadInputGivesAClearErrorAndExitCode) {
    RunnerHarness h;
    std::string bad = h.WorkDir() + "/bad.json";
    // This is well-formed JSON with a word where the time should be a number, so the run must be
    // refused for the event's content and not for its syntax. The message has to name the file.
    std::ofstream(bad) << R"({"events": [{"t": "soon", "type": "down"}]})";
    RunResult r = h.Run({"--replay", bad});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("bad.json"), std::string::npos) << r.output;
    RunResult u = h.Run({"--frobnicate"});
    EXPECT_EQ(u.exitCode, 2);
    EXPECT_NE(u.output.find("unknown option --frobnicate"), std::string::npos);
}

TEST(RunnerEndToEndTest, HeadlessScreenshotsAreWrittenAtTheirTimes) {
    RunnerHarness h;
    std::string a = h.WorkDir() + "/start.png", b = h.WorkDir() + "/aim.png";
    // Each --at gives the time of the --screenshot before it. The run lasts 2.2 s so that the
    // second picture, at 2.0 s, falls inside it.
    RunResult r = h.Run({"--seconds", "2.2", "--replay", Fixture("replays/straight_throw.json"), "--screenshot", a,
                         "--at", "0.5", "--screenshot", b, "--at", "2.0"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& f : {a, b}) {
        std::ifstream in(f, std::ios::binary);
        ASSERT_TRUE(in) << f << "\n" << r.output;
        char sig[8] = {};
        in.read(sig, 8);
        // A PNG file starts with one non-ASCII byte followed by the letters PNG, so the comparison
        // skips the first byte.
        EXPECT_EQ(std::string(sig + 1, 3), "PNG");
        // At the end of the file the read position equals the file size in bytes.
        in.seekg(0, std::ios::end);
        EXPECT_GT(in.tellg(), 10000) << "a 540x960 frame of the game is more than a blank image";
    }
}

namespace {
// Arrivals per turn, read from the trace's log lines: "Move end" per arrived
// disc, a turn closing at each hand-over.
std::vector<int> ArrivalsPerTurn(const RunResult& r) {
    // The first turn is open from the start, so back() is valid before any hand-over, and n
    // hand-overs give n + 1 entries. Two arrivals, a hand-over and one more arrival give {2, 1}.
    std::vector<int> turns{0};
    for (const auto& l : RunnerHarness::OfKind(r, "log")) {
        std::string text = l.value("text", "");
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a prefix test.
        if (text.rfind("Move end", 0) == 0) ++turns.back();
        if (text == "finish SwitchToNextPlayer") turns.push_back(0);
    }
    return turns;
}
} // namespace

TEST(RunnerEndToEndTest, FullLevelFromTapToWinAndRestartThenRelaunchKeepsWalletAndTable) {
    RunnerHarness h;
    RunResult r = h.Run({"--seconds", "26", "--replay", Fixture("replays/full_level.json"), "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto states = RunnerHarness::States(r);
    std::vector<std::string> expected{"START", "TRANSITION", "PLAYING", "BONUS", "COMPLETED", "START"};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(RunnerHarness::OfKind(r, "reload").size(), 1u) << "the second restart press is ignored";
    // The win advanced the counter by one before the finished event.
    EXPECT_EQ(r.dump["prefs"]["CurrentLevelIndex"], 2);
    // Stays null when no finished event is found, which the assertion after the loop catches.
    nlohmann::json finished;
    for (const auto& a : RunnerHarness::OfKind(r, "analytics"))
        if (a["event"] == "finished") finished = a;
    ASSERT_FALSE(finished.is_null());
    EXPECT_EQ(finished["completed"], true);
    // The label carries the counter after the win, so finishing level 1 reports 2.
    EXPECT_EQ(finished["label"], "2level");
    // The restart saved the table and paid the wallet together.
    ASSERT_TRUE(r.dump["prefs"].contains("DozerData"));
    // The table is stored as a string that itself holds JSON, so it has to be parsed a second
    // time.
    nlohmann::json table = nlohmann::json::parse(r.dump["prefs"]["DozerData"].get<std::string>());
    ASSERT_TRUE(table.is_array());
    EXPECT_GT(table.size(), 0u) << "coins stay on the machine's table";
    // The wallet got what the result screen showed just before the restart:
    // the coins the pusher shoved over the front, times the wall's multiplier.
    int wallet = r.dump["prefs"].value("TotalCoins", 0);
    // A second harness replays the same input from an empty store and stops at 23.4 s, while the
    // result screen is still up. The wallet can be compared with the payout alone because it held
    // nothing before the level.
    RunnerHarness before;
    RunResult shown = before.Run({"--seconds", "23.4", "--replay", Fixture("replays/full_level.json")});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    ASSERT_EQ(shown.dump["state"], "COMPLETED");
    EXPECT_EQ(wallet, shown.dump["payout"].get<int>()) << shown.dump["payoutText"];

    // The same harness is launched again without a replay, so the level, table and wallet it
    // reports come from what the first run stored.
    RunResult again = h.Run({"--seconds", "1"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.dump["levelText"], "Level 2");
    EXPECT_EQ(again.dump["tableCoins"], table.size());
    EXPECT_EQ(again.dump["wallet"], wallet);
    EXPECT_EQ(again.dump["coinHeader"][0], std::to_string(wallet));
}

TEST(RunnerEndToEndTest, FrameTimeDoesNotChangeTheDiscCountsOrTheOutcome) {
    std::vector<std::vector<int>> arrivals;
    std::vector<std::vector<std::string>> outcomes;
    // Steps of 1/30, 1/60 and 1/120 s: each run takes twice as many frames as the one before for
    // the same 24 s.
    for (const char* dt : {"0.0333333333", "0.0166666667", "0.0083333333"}) {
        // A new harness for each step keeps the progress stored by one run out of the next.
        RunnerHarness h;
        RunResult r =
            h.Run({"--dt", dt, "--seconds", "24", "--replay", Fixture("replays/full_level.json"), "--debug-log"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        arrivals.push_back(ArrivalsPerTurn(r));
        outcomes.push_back(RunnerHarness::States(r));
    }
    // With no matching log lines each run would give {0} and the comparisons below would pass on
    // nothing. More than two entries means at least two hand-overs were seen.
    EXPECT_GT(arrivals[0].size(), 2u);
    EXPECT_EQ(arrivals[0], arrivals[1]);
    EXPECT_EQ(arrivals[1], arrivals[2]);
    EXPECT_EQ(outcomes[0], outcomes[1]);
    EXPECT_EQ(outcomes[1], outcomes[2]);
}

TEST(RunnerEndToEndTest, VolleyThatCrossesNothingEndsInGameOver) {
    RunnerHarness h;
    RunResult r =
        h.Run({"--replay", Fixture("replays/straight_throw.json"), "--level-file", Fixture("match/NoGates.json")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.dump["state"], "OVER");
    auto states = RunnerHarness::States(r);
    // back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "OVER");
}

TEST(RunnerEndToEndTest, AnEmptyVolleyToTheLastPlayerEndsOnTheGameOverScreenNotInTheFinale) {
    // Level 1 with a trap (subtract 99) in place of the last gate block: the
    // second throw reaches the last player with no discs. The game-over screen
    // and the state OVER stand; the finale does not start on the empty pile,
    // and the restart plays the level again.
    RunnerHarness h;
    RunResult r = h.Run({"--seconds", "26", "--replay", Fixture("replays/full_level.json"), "--level-file",
                         Fixture("match/TrapBeforeLast.json"), "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto states = RunnerHarness::States(r);
    ASSERT_GE(states.size(), 5u);
    // Only the first five states are fixed: the replay's remaining input and time run on into the
    // restarted level, which may add more.
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 5),
              (std::vector<std::string>{"START", "TRANSITION", "PLAYING", "OVER", "START"}));
    bool overScreen = false;
    for (const auto& l : RunnerHarness::OfKind(r, "log")) overScreen = overScreen || l["text"] == "Game Over 21";
    EXPECT_TRUE(overScreen);
    const auto analytics = RunnerHarness::OfKind(r, "analytics");
    // Entry 0 is the start of the level and entry 1 its end; the restarted level may add others,
    // so the count is only a minimum.
    ASSERT_GE(analytics.size(), 2u);
    EXPECT_EQ(analytics[1]["completed"], false);
    // Reading a missing key from a non-const JSON object yields null, so this holds when the
    // counter was never stored.
    EXPECT_EQ(r.dump["prefs"]["CurrentLevelIndex"], nullptr) << "a lost level does not advance the counter";
}
