// The bonus shot and what it pays, played through the runner as a player
// plays: the finger's reach over the turn, a wall's multiplier on the level's
// coins, and the result screen's sum landing in the wallet as shown.
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace dr::test {
namespace {

/// The x of the last "Direction : (x, y, z)" line at or before `t`.
float DirectionXAt(const RunResult& r, double t) {
    float x = 0;
    bool seen = false;
    for (const auto& line : RunnerHarness::OfKind(r, "log")) {
        if (line["t"].get<double>() > t + 1e-9) break;
        const std::string text = line["text"].get<std::string>();
        float dx = 0, dy = 0, dz = 0;
        if (std::sscanf(text.c_str(), "Direction : (%f, %f, %f)", &dx, &dy, &dz) == 3) {
            x = dx;
            seen = true;
        }
    }
    EXPECT_TRUE(seen) << "no bonus drag by " << t << " s";
    return x;
}

TEST(BonusPayoutEndToEndTest, HalfTheScreenWidthTurnsTheThrowerAcrossTheWholeRange) {
    // Level 1's throws as the full-level replay makes them, then a bonus aim:
    // press in the middle and slide sideways, holding at each place.
    nlohmann::json script = nlohmann::json::parse(R"({"events": [
        {"t": 0.5, "type": "control", "name": "TapToPlay"},
        {"t": 1.5, "type": "down", "x": 0.5, "y": 0.3}, {"t": 1.7, "type": "move", "x": 0.5, "y": 0.22},
        {"t": 2.0, "type": "move", "x": 0.5, "y": 0.15}, {"t": 2.5, "type": "up"},
        {"t": 6.5, "type": "down", "x": 0.5, "y": 0.3}, {"t": 6.7, "type": "move", "x": 0.5, "y": 0.22},
        {"t": 7.0, "type": "move", "x": 0.5, "y": 0.15}, {"t": 7.5, "type": "up"},
        {"t": 14.0, "type": "down", "x": 0.5, "y": 0.6},
        {"t": 14.3, "type": "move", "x": 0.4, "y": 0.6},
        {"t": 14.6, "type": "move", "x": 0.25, "y": 0.6},
        {"t": 14.9, "type": "move", "x": 0.5, "y": 0.6},
        {"t": 15.2, "type": "move", "x": 0.75, "y": 0.6},
        {"t": 15.5, "type": "up"}]})");
    RunnerHarness h;
    RunResult r = h.Run({"--replay", h.WriteReplay("sweep.json", script), "--debug-log", "--seconds", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The aim point's x is the thrower's (0) plus the drag's, held to -35 ... 35.
    struct Case {
        double t;
        float x;
        const char* where;
    };
    for (const Case& c : {Case{14.25, 0, "at the press"}, Case{14.55, 14, "a fifth of the width right"},
                          Case{14.85, 35, "a quarter of the width right: one end"},
                          Case{15.15, 0, "back in the middle"},
                          Case{15.45, -35, "a quarter of the width left: the other end"}})
        EXPECT_NEAR(DirectionXAt(r, c.t), c.x, 0.05) << c.where;
}

/// Plays `level` with the built-in player, recording its input, then replays
/// that input up to just before its restart press: the result screen as the
/// player saw it. Returns {the played run, the result screen's dump}.
std::pair<RunResult, RunResult> PlayAndLookAtTheResult(RunnerHarness& played, RunnerHarness& looked, int level) {
    const std::string record = played.WorkDir() + "/played.json";
    const std::string dt = "0.015625"; // times that replay exactly
    RunResult run = played.Run({"--level", std::to_string(level), "--autoplay", "--dt", dt, "--record", record});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    nlohmann::json script = nlohmann::json::parse(std::ifstream(record));
    double restart = -1;
    for (const auto& e : script["events"])
        if (e.value("name", "") == "OnPressedRestart") restart = e["t"].get<double>();
    EXPECT_GT(restart, 0) << script.dump();
    RunResult shown = looked.Run({"--level", std::to_string(level), "--replay", record, "--dt", dt, "--seconds",
                                  std::to_string(restart - 0.05)});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    return {run, shown};
}

TEST(BonusPayoutEndToEndTest, AWallHitLastMultipliesTheCountAndTheWalletGetsTheSumShown) {
    // The built-in player aims the bonus at the best wall; level 14 throws 21 coins.
    RunnerHarness played, looked;
    auto [run, shown] = PlayAndLookAtTheResult(played, looked, 14);
    ASSERT_EQ(shown.dump["state"], "COMPLETED");
    EXPECT_GT(shown.dump["sounds"]["wall"].get<int>(), 0) << "a coin broke a wall";
    const float multiplier = shown.dump["multiplier"].get<float>();
    const int count = shown.dump["collectedCoins"].get<int>();
    EXPECT_GT(multiplier, 1.0f);
    EXPECT_GT(count, 0) << "the bonus coins pushed coins over the front";
    const int payout = shown.dump["payout"].get<int>();
    EXPECT_EQ(payout, static_cast<int>(static_cast<float>(count) * multiplier));
    char sum[96];
    std::snprintf(sum, sizeof sum, "%d \u00d7 %g = %d", count, static_cast<double>(multiplier), payout);
    EXPECT_EQ(shown.dump["payoutText"], sum);
    EXPECT_EQ(run.dump["prefs"]["TotalCoins"], payout) << "the wallet gets the product shown";
}

TEST(BonusPayoutEndToEndTest, WithoutAWallTheLevelPaysItsCountAsShown) {
    // A runner level: no wall, its count is the slot's plus the machine's coins.
    RunnerHarness played, looked;
    auto [run, shown] = PlayAndLookAtTheResult(played, looked, 4);
    ASSERT_EQ(shown.dump["state"], "COMPLETED");
    EXPECT_EQ(shown.dump["multiplier"].get<float>(), 1.0f);
    const int count = shown.dump["collectedCoins"].get<int>();
    EXPECT_GT(count, 0);
    EXPECT_EQ(shown.dump["payout"], count);
    const std::string sum = shown.dump["payoutText"].get<std::string>();
    EXPECT_EQ(sum.rfind("slot ", 0), 0u) << sum;
    EXPECT_EQ(sum.substr(sum.size() - std::to_string(count).size()), std::to_string(count)) << sum;
    EXPECT_EQ(run.dump["prefs"]["TotalCoins"], count);
}

} // namespace
} // namespace dr::test
