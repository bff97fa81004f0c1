// The built-in player through the headless runner, as CI plays it.
#include "app/RunnerHarness.h"
#include "app/ShippedLevels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using dr::test::RunnerHarness;
using dr::test::RunResult;

namespace {

using dr::test::ShippedLevels;

std::vector<std::string> SummaryLines(const RunResult& r) {
    std::vector<std::string> out;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("level ", 0) == 0) out.push_back(line);
    return out;
}

int Field(const std::string& line, const std::string& before) {
    const size_t at = line.find(before);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + before.size());
}

std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AutoPlayerTest, WinsEveryShippedLevel) {
    const std::vector<int> levels = ShippedLevels();
    ASSERT_GE(levels.size(), 14u) << "a dozen throw levels and the runner levels ship";
    ASSERT_NE(std::find(levels.begin(), levels.end(), 4), levels.end());
    ASSERT_NE(std::find(levels.begin(), levels.end(), 8), levels.end());
    for (int n : levels) {
        SCOPED_TRACE(n);
        RunnerHarness h;
        RunResult r = h.Run({"--level", std::to_string(n), "--autoplay"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto lines = SummaryLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.output;
        EXPECT_NE(lines[0].find("(template " + std::to_string(n) + "): won"), std::string::npos) << lines[0];
        // The result screen's button was pressed: the win was stored and the table saved.
        EXPECT_EQ(r.dump["prefs"]["CurrentLevelIndex"], n + 1);
        EXPECT_TRUE(r.dump["prefs"].contains("DozerData"));
    }
}

TEST(AutoPlayerTest, PlaysOnlyThroughTheInputAReplayOfItsInputPlaysTheSameGame) {
    // Level 10 has bots, bent throws and a bonus shot at a wall; level 8 is a
    // runner level with two doors (slide start, steering, firing). The built-in
    // player's pointer events and control presses, recorded as a replay,
    // give the same trace byte for byte: nothing else moved the game.
    for (const char* level : {"10", "8"}) {
        SCOPED_TRACE(level);
        RunnerHarness a;
        const std::string script = a.WorkDir() + "/played.json";
        RunResult played =
            a.Run({"--level", level, "--autoplay", "--dt", "0.015625", "--record", script, "--debug-log"});
        ASSERT_EQ(played.exitCode, 0) << played.output;
        ASSERT_NE(played.output.find("won"), std::string::npos) << played.output;

        RunnerHarness b;
        RunResult replayed = b.Run({"--level", level, "--dt", "0.015625", "--replay", script, "--frames",
                                    std::to_string(played.dump["frames"].get<long>()), "--debug-log"});
        ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
        EXPECT_EQ(played.traceText, replayed.traceText);
        EXPECT_EQ(played.dump["prefs"], replayed.dump["prefs"]);
    }
}

TEST(AutoPlayerTest, WinsTheRunnerLevelsThroughEveryDoorToTheSlot) {
    for (const char* level : {"4", "8"}) {
        SCOPED_TRACE(level);
        RunnerHarness h;
        RunResult r = h.Run({"--level", level, "--autoplay", "--debug-log"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        bool win = false, lost = false, slot = false;
        for (const auto& l : RunnerHarness::OfKind(r, "log")) {
            win = win || l["text"] == "Win the Game";
            lost = lost || l["text"] == "Game Over";
            slot = slot || l["text"] == "DoSlotMove";
        }
        EXPECT_TRUE(win);
        EXPECT_TRUE(slot) << "the runner reached the slot machine";
        EXPECT_FALSE(lost) << "no door stayed shut";
        EXPECT_NE(r.output.find("(template " + std::string(level) + "): won"), std::string::npos) << r.output;
    }
}

TEST(AutoPlayerTest, StartsARunnerLevelThatFollowsARunnerLevel) {
    // The first runner level ends with the finger held; the second starts by a
    // new slide only once it has been lifted.
    RunnerHarness h;
    RunResult r =
        h.Run({"--autoplay-levels", "2", "--level-file", std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level4.json"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto lines = SummaryLines(r);
    ASSERT_EQ(lines.size(), 2u) << r.output;
    for (const auto& line : lines) EXPECT_NE(line.find(": won"), std::string::npos) << line;
}

TEST(AutoPlayerTest, LevelsInARowCarryTheWalletAndTheTable) {
    RunnerHarness h;
    RunResult r = h.Run({"--autoplay-levels", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto lines = SummaryLines(r);
    ASSERT_EQ(lines.size(), 3u) << r.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind("level " + std::to_string(i + 1) + " ", 0), 0u);
        EXPECT_NE(lines[i].find(": won"), std::string::npos);
        // The machine's walls hold every coin thrown onto the table: a coin
        // that left over a side or the back went through one of them.
        const size_t offSide = lines[i].find(" off a side or the back");
        ASSERT_NE(offSide, std::string::npos);
        EXPECT_EQ(std::atoi(lines[i].c_str() + lines[i].rfind(", ", offSide) + 2), 0) << "coins went through a wall";
        if (i > 0) {
            EXPECT_EQ(Field(lines[i], "| wallet "), Field(lines[i - 1], " -> ")) << "the wallet carries over";
            EXPECT_EQ(Field(lines[i], "| table "), Field(lines[i - 1].substr(lines[i - 1].find("| table ")), " -> "))
                << "the table carries over";
        }
    }
    EXPECT_EQ(r.dump["prefs"]["CurrentLevelIndex"], 4);
    const std::string& last = lines.back();
    EXPECT_EQ(r.dump["prefs"].value("TotalCoins", 0), Field(last.substr(last.find("| wallet ")), " -> "));
}

TEST(AutoPlayerTest, IsTheDefaultOfAHeadlessRunWithNothingToPlay) {
    RunnerHarness h;
    RunResult played = h.Run({});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    ASSERT_EQ(SummaryLines(played).size(), 1u) << played.output;
    // A run limited in frames or seconds, or given a replay, is left alone.
    RunnerHarness idle;
    RunResult r = idle.Run({"--frames", "120"});
    EXPECT_EQ(r.dump["state"], "START");
    EXPECT_TRUE(SummaryLines(r).empty());
    RunResult both = idle.Run({"--autoplay", "--replay", "x.json"});
    EXPECT_EQ(both.exitCode, 2);
}

TEST(AutoPlayerTest, AMissingLevelStopsThePlayerWithItsReason) {
    // The counter names a level whose template is missing.
    RunnerHarness h;
    const std::filesystem::path assets = std::filesystem::path(h.WorkDir()) / "assets";
    std::filesystem::copy(DR_TEST_ASSETS, assets, std::filesystem::copy_options::recursive);
    std::filesystem::remove(assets / "LevelsPrefab" / "Level2.json");
    RunResult r = h.Run({"--assets", assets.string(), "--level", "2", "--autoplay"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("built-in player stopped: level 2: no level was built"), std::string::npos) << r.output;
    EXPECT_LT(r.dump["frames"].get<long>(), 600) << "it stops at once instead of waiting out the run";
}

TEST(AutoPlayerTest, WritesScreenshotsOfTheKeyMoments) {
    RunnerHarness h;
    const std::string dir = h.WorkDir() + "/shots";
    RunResult r = h.Run({"--autoplay", "--autoplay-shots", dir});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* moment : {"L01-start", "L01-aim", "L01-finale", "L01-machine", "L01-result"}) {
        const std::string png = Read(dir + "/" + moment + ".png");
        ASSERT_GT(png.size(), 10000u) << moment << "\n" << r.output;
        EXPECT_EQ(png.substr(1, 3), "PNG");
    }
}
