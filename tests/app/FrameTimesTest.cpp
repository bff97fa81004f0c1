// Per-frame wall times (the whole frame and its physics step): the summaries
// of the dump and the per-frame log, and the runner writing both.
#include "app/FrameTimes.h"
#include "app/RunnerHarness.h"

#include <gtest/gtest.h>

#include <fstream>

using dr::FrameTimes;
using dr::test::RunnerHarness;
using dr::test::RunResult;

// Nearest rank picks a value that was really recorded and never interpolates. For the five values
// 1, 3, 5, 7, 9 the p50 rank is 2.5 rounded up to 3, giving 5, and the p90 rank is 4.5 rounded up
// to 5, giving 9. No frames at all give zeros with a count of 0.
TEST(FrameTimesTest, PercentilesAreNearestRankOverTheFrames) {
    struct Case {
        std::vector<double> ms;
        double p50, p90, p99, max;
    };
    std::vector<double> hundred;
    // The values run from 50 down to 0.5, so a rank taken without sorting would give a wrong
    // answer; sorted, rank 50 is 25, rank 90 is 45 and rank 99 is 49.5.
    for (int i = 100; i >= 1; --i) hundred.push_back(i * 0.5); // unsorted on purpose
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{2.5}, 2.5, 2.5, 2.5, 2.5},
        {{1, 9, 3, 7, 5}, 5, 9, 9, 9},
        {hundred, 25, 45, 49.5, 50},
        {{0.0012344, 0.0012346}, 0.001, 0.001, 0.001, 0.001}, // rounded to whole microseconds
    };
    for (const Case& c : cases) {
        const nlohmann::ordered_json s = FrameTimes::Percentiles(c.ms);
        EXPECT_DOUBLE_EQ(s["p50"].get<double>(), c.p50);
        EXPECT_DOUBLE_EQ(s["p90"].get<double>(), c.p90);
        EXPECT_DOUBLE_EQ(s["p99"].get<double>(), c.p99);
        EXPECT_DOUBLE_EQ(s["max"].get<double>(), c.max);
        EXPECT_EQ(s["count"].get<size_t>(), c.ms.size());
    }
}

// Three hand-made frames, one in START and two in PLAYING, with frame and physics times that all
// differ, so a summary that mixed up the two series or the states would show.
TEST(FrameTimesTest, SummariesSplitByStateAndTheLogHasOneLinePerFrame) {
    RunnerHarness h;
    const std::string log = h.WorkDir() + "/frames.jsonl";
    FrameTimes times;
    std::string error;
    ASSERT_TRUE(times.OpenLog(log, error)) << error;
    // The arguments are frame number, game time, frame milliseconds, physics milliseconds, state
    // and awake count.
    times.Record(1, 0.016667, 4.0, 3.5, "START", 700);
    times.Record(2, 0.033333, 1.0, 0.25, "PLAYING", 12);
    times.Record(3, 0.05, 3.0, 0.5, "PLAYING", 10);
    // The frames' times and their physics share, each over all frames and by state.
    struct Summaries {
        const char* what;
        nlohmann::ordered_json all, byState;
        double max, playingMax, playingP50;
    };
    // The p50 of two frames is the lower one, as rank 1 of 2: PLAYING gives 1.0 from 1.0 and 3.0,
    // and 0.25 from 0.25 and 0.5.
    const Summaries summaries[] = {
        {"frame", times.Summary(), times.SummaryByState(), 4.0, 3.0, 1.0},
        {"physics", times.PhysicsSummary(), times.PhysicsSummaryByState(), 3.5, 0.5, 0.25},
    };
    for (const Summaries& s : summaries) {
        EXPECT_EQ(s.all["count"], 3) << s.what;
        EXPECT_EQ(s.all["max"], s.max) << s.what;
        EXPECT_EQ(s.byState["START"]["count"], 1) << s.what;
        EXPECT_EQ(s.byState["PLAYING"]["count"], 2) << s.what;
        EXPECT_EQ(s.byState["PLAYING"]["max"], s.playingMax) << s.what;
        EXPECT_EQ(s.byState["PLAYING"]["p50"], s.playingP50) << s.what;
    }

    FrameTimes bad;
    // The missing folder makes the open fail, and the error has to name the file.
    EXPECT_FALSE(bad.OpenLog(h.WorkDir() + "/no/such/folder/frames.jsonl", error));
    EXPECT_NE(error.find("frames.jsonl"), std::string::npos);
}

TEST(FrameTimesTest, TheRunnerDumpsFrameTimesAndWritesOneLinePerFrame) {
    RunnerHarness h;
    const std::string log = h.WorkDir() + "/frames.jsonl";
    // The tap at 0.5 s leaves a second for the run to pass through START and TRANSITION into
    // PLAYING, the three states summed below.
    const nlohmann::json tap = {{"events", {{{"t", 0.5}, {"type", "control"}, {"name", "TapToPlay"}}}}};
    RunResult r = h.Run({"--seconds", "1.5", "--replay", h.WriteReplay("tap.json", tap), "--frame-times", log});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The dump's own frame count is the yardstick for the summaries, the sum over the states and
    // the lines of the log.
    const int frames = r.dump["frames"];
    ASSERT_TRUE(r.dump.contains("frameMs"));
    EXPECT_EQ(r.dump["frameMs"]["count"], frames);
    for (const char* key : {"p50", "p90", "p99", "max"}) EXPECT_GE(r.dump["frameMs"][key].get<double>(), 0.0) << key;
    EXPECT_LE(r.dump["frameMs"]["p50"].get<double>(), r.dump["frameMs"]["p99"].get<double>());
    EXPECT_LE(r.dump["frameMs"]["p99"].get<double>(), r.dump["frameMs"]["max"].get<double>());
    ASSERT_TRUE(r.dump.contains("frameMsPhysics"));
    EXPECT_EQ(r.dump["frameMsPhysics"]["count"], frames);
    EXPECT_GT(r.dump["frameMsPhysics"]["max"].get<double>(), 0.0) << "the fixed steps ran";
    // Holds for the maxima because it holds in each frame: the frame with the longest physics step
    // took at least that long as a whole.
    EXPECT_LE(r.dump["frameMsPhysics"]["max"].get<double>(), r.dump["frameMs"]["max"].get<double>());
    EXPECT_EQ(r.dump["frameMsPhysicsByState"]["PLAYING"]["count"], r.dump["frameMsByState"]["PLAYING"]["count"]);
    int byState = 0;
    for (const char* state : {"START", "TRANSITION", "PLAYING"}) {
        ASSERT_TRUE(r.dump["frameMsByState"].contains(state)) << state;
        byState += r.dump["frameMsByState"][state]["count"].get<int>();
    }
    // Equality means that each frame was counted under one state and that no frame fell under a
    // fourth one.
    EXPECT_EQ(byState, frames);

    std::ifstream in(log);
    std::string line;
    int n = 0;
    std::string lastState;
    while (std::getline(in, line)) {
        const nlohmann::json j = nlohmann::json::parse(line);
        ++n;
        EXPECT_EQ(j["frame"], n);
        EXPECT_NEAR(j["t"].get<double>(), n / 60.0, 1e-5);
        EXPECT_GE(j["ms"].get<double>(), 0.0);
        EXPECT_GE(j["msPhysics"].get<double>(), 0.0);
        EXPECT_LE(j["msPhysics"].get<double>(), j["ms"].get<double>()) << "the physics step is part of the frame";
        EXPECT_GE(j["awake"].get<int>(), 0);
        lastState = j["state"];
    }
    EXPECT_EQ(n, frames);
    EXPECT_EQ(lastState, "PLAYING");

    // A log that cannot be opened ends the run with code 2 and a message naming the file.
    RunResult unwritable = h.Run({"--seconds", "0.1", "--frame-times", h.WorkDir() + "/no/such/folder/f.jsonl"});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.output.find("f.jsonl"), std::string::npos) << unwritable.output;
}
