// The haptics switch as a player uses it: turned off in the settings before
// the level, the whole level plays without one impact (none traced); left on,
// the same level traces its impacts.
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace dr::test {
namespace {

TEST(HapticSwitchEndToEndTest, TurnedOffInTheSettingsNothingPlays) {
    std::ifstream in(std::string(DR_TEST_FIXTURES) + "/replays/full_level.json");
    const nlohmann::json level = nlohmann::json::parse(in);
    for (bool off : {false, true}) {
        SCOPED_TRACE(off);
        RunnerHarness h;
        nlohmann::json script = level;
        if (off) {
            const char* presses[] = {"TapToSetting", "OnHapticPressed", "TapToSettingClose"};
            for (int k = 0; k < 3; ++k)
                script["events"].push_back({{"t", 0.1 * (k + 1)}, {"type", "control"}, {"name", presses[k]}});
        }
        const RunResult r = h.Run({"--seconds", "26", "--replay", h.WriteReplay("level.json", script)});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.dump["prefs"].value("isHapticOn", 1), off ? 0 : 1);
        const auto states = RunnerHarness::States(r);
        EXPECT_NE(std::find(states.begin(), states.end(), "COMPLETED"), states.end()) << "the level was played";
        const size_t impacts = RunnerHarness::OfKind(r, "haptic").size();
        if (off)
            EXPECT_EQ(impacts, 0u);
        else
            EXPECT_GT(impacts, 0u);
    }
}

} // namespace
} // namespace dr::test
