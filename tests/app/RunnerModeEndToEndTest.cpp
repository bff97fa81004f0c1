// Runner levels played through the headless runner with replay scripts: from
// the slide start through the doors to the slot's win screen and the restart,
// the same at every frame time; a careless run loses at the first door; throw
// levels carry no runner state.
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

using dr::test::RunnerHarness;
using dr::test::RunResult;

namespace {

std::string Fixture(const std::string& name) { return std::string(DR_TEST_FIXTURES) + "/" + name; }
std::string Level(int n) { return std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level" + std::to_string(n) + ".json"; }

bool Logged(const RunResult& r, const std::string& text) {
    for (const auto& l : RunnerHarness::OfKind(r, "log"))
        if (l["text"] == text) return true;
    return false;
}

struct RunnerLevel {
    int level;
    std::vector<int> arrivedWith; // stack size at each door
    int slotCount;                // stack size at the slot
};

/// The count the slot's reels show (units, tens, hundreds).
int ReelCount(const RunResult& r) {
    const auto& reels = r.dump["slotReels"];
    return std::stoi(reels[0].get<std::string>()) + 10 * std::stoi(reels[1].get<std::string>()) +
           100 * std::stoi(reels[2].get<std::string>());
}

void PrintTo(const RunnerLevel& c, std::ostream* os) { *os << "level " << c.level; }

class RunnerLevelTest : public ::testing::TestWithParam<RunnerLevel> {};

TEST_P(RunnerLevelTest, ReplayWinsAtTheSlotWithTheSameStacksAndScoreAtEveryFrameTime) {
    const RunnerLevel& c = GetParam();
    const std::string replay = Fixture("replays/runner_level" + std::to_string(c.level) + ".json");
    for (const char* dt : {"0.0333333333", "0.0166666667", "0.0083333333"}) {
        SCOPED_TRACE(std::string("dt ") + dt);
        RunnerHarness h;
        RunResult r = h.Run({"--dt", dt, "--level-file", Level(c.level), "--replay", replay, "--debug-log"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(RunnerHarness::States(r), (std::vector<std::string>{"START", "TRANSITION", "PLAYING", "COMPLETED"}));
        ASSERT_EQ(r.dump["doors"].size(), c.arrivedWith.size());
        for (size_t i = 0; i < c.arrivedWith.size(); ++i) {
            EXPECT_EQ(r.dump["doors"][i]["arrivedWith"], c.arrivedWith[i]) << "door " << i;
            EXPECT_EQ(r.dump["doors"][i]["opened"], true) << "door " << i;
        }
        // The runner's part of the score is the same at every frame time: the slot's count.
        EXPECT_EQ(ReelCount(r), c.slotCount);
        // The score is what the player earned in the level: the slot's count and the coins the
        // machine's pusher dropped into the collector meanwhile (a physical simulation, so their
        // number depends on the frame time). It is reported, shown and paid into the wallet.
        const int score = r.dump["collectedCoins"].get<int>();
        EXPECT_GE(score, c.slotCount);
        const auto analytics = RunnerHarness::OfKind(r, "analytics");
        ASSERT_EQ(analytics.size(), 2u);
        EXPECT_EQ(analytics[1]["completed"], true);
        EXPECT_EQ(analytics[1]["score"], score);
        EXPECT_EQ(r.dump["coinScreen"][0], std::to_string(score));
        EXPECT_EQ(r.dump["wallet"], score);
        EXPECT_EQ(r.dump["prefs"]["TotalCoins"], score);
        EXPECT_EQ(r.dump["prefs"]["CurrentLevelIndex"], 2);
        EXPECT_TRUE(Logged(r, "Win the Game"));
        EXPECT_TRUE(Logged(r, "CoinAnim")) << "the restart was pressed on the win screen";
        EXPECT_EQ(r.dump["runnerStack"], 0);
        EXPECT_EQ(r.dump["runnerFollowing"], false);
        EXPECT_EQ(r.dump["runnerState"], "Move");
        EXPECT_EQ(r.dump["camera"], "Slot");
        // Nothing of the throw flow ran.
        EXPECT_EQ(r.dump["players"], 0);
        EXPECT_EQ(r.dump["isBallFired"], false);
        EXPECT_FALSE(Logged(r, "Game Over"));
        EXPECT_FALSE(Logged(r, "Game Over 21"));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RunnerLevelTest,
                         ::testing::Values(RunnerLevel{4, {11}, 14}, RunnerLevel{8, {15, 13}, 6}),
                         [](const auto& p) { return "Level" + std::to_string(p.param.level); });

TEST(RunnerModeEndToEndTest, RunnerSlotReelsAndDistanceAreDumped) {
    RunnerHarness h;
    RunResult r = h.Run({"--level-file", Level(4), "--replay", Fixture("replays/runner_level4.json")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.dump["slotReels"], (nlohmann::json{"4", "1", "0"}));
    EXPECT_GT(r.dump["runnerDistance"].get<double>(), 115.0);
    EXPECT_EQ(ReelCount(r), 14);
    // The win screen shows the slot's 14 with the coins the machine dropped meanwhile.
    EXPECT_GE(r.dump["collectedCoins"].get<int>(), 14);
    EXPECT_EQ(r.dump["coinScreen"][0], std::to_string(r.dump["collectedCoins"].get<int>()));
}

TEST(RunnerModeEndToEndTest, ACarelessRunFailsTheFirstDoorAndEndsOnTheGameOverScreen) {
    RunnerHarness h;
    RunResult r = h.Run({"--level-file", Level(4), "--replay", Fixture("replays/runner_careless.json"), "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(RunnerHarness::States(r), (std::vector<std::string>{"START", "TRANSITION", "PLAYING", "OVER"}));
    ASSERT_EQ(r.dump["doors"].size(), 1u);
    EXPECT_EQ(r.dump["doors"][0]["opened"], false);
    EXPECT_EQ(r.dump["doors"][0]["arrivedWith"], 4);
    EXPECT_TRUE(Logged(r, "Game Over"));
    EXPECT_EQ(r.dump["runnerFollowing"], false);
    const auto analytics = RunnerHarness::OfKind(r, "analytics");
    ASSERT_EQ(analytics.size(), 2u);
    EXPECT_EQ(analytics[1]["completed"], false);
    EXPECT_EQ(r.dump["prefs"]["CurrentLevelIndex"], nullptr) << "a lost level does not advance the counter";
}

TEST(RunnerModeEndToEndTest, ATapDoesNotStartARunnerLevelAndAThrowLevelHasNoRunnerState) {
    RunnerHarness h;
    nlohmann::json tap = {{"events", {{{"t", 0.5}, {"type", "control"}, {"name", "TapToPlay"}}}}};
    RunResult r = h.Run({"--level-file", Level(4), "--seconds", "2", "--replay", h.WriteReplay("tap.json", tap)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.dump["state"], "START") << "the start control is hidden in the slide start mode";
    EXPECT_EQ(r.dump["runnerDistance"], 0.0);

    RunResult t = h.Run({"--seconds", "1"});
    ASSERT_EQ(t.exitCode, 0) << t.output;
    for (const char* key :
         {"runnerState", "runnerStack", "runnerDistance", "runnerFollowing", "runnerOffset", "slotReels"})
        EXPECT_TRUE(t.dump[key].is_null()) << key;
    EXPECT_EQ(t.dump["doors"], nlohmann::json::array());
}

} // namespace

namespace {

TEST(RunnerModeEndToEndTest, ARunnerLevelRestoresTheStoredTableAndKeepsIt) {
    // A throw level leaves a table of its own (stored at the restart); the
    // runner level after it restores that table, not the coins the scene
    // places, and a run that ends without a restart stores nothing new.
    RunnerHarness h;
    RunResult thrown = h.Run({"--level", "3", "--autoplay"});
    ASSERT_EQ(thrown.exitCode, 0) << thrown.output;
    const std::string stored = thrown.dump["prefs"]["DozerData"].get<std::string>();
    const size_t coins = nlohmann::json::parse(stored).size();
    ASSERT_GT(coins, 0u);

    // A few frames: a table of a few hundred coins is placed 48 coins a frame.
    RunResult runner = h.Run({"--level", "4", "--frames", "12", "--debug-log"});
    ASSERT_EQ(runner.exitCode, 0) << runner.output;
    EXPECT_EQ(runner.dump["tableCoins"], coins);
    EXPECT_EQ(runner.dump["prefs"]["DozerData"], stored);
    EXPECT_EQ(runner.output.find("cannot be restored"), std::string::npos) << runner.output;
}

} // namespace
