// Hostile input from outside the game: flags, replays, output files that
// cannot be written, and runner levels with absurd numbers. Each is refused
// with one clear line and exit code 2, or played to an end.
#include "app/RunnerHarness.h"
#include "app/RunnerOptions.h"
#include "platform/input/ReplayScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace dr::test {
namespace {

// Feeds the parser one bad flag at a time, in process. 4294967297 is 2^32 + 1, which would pass as
// level 1 if it were cut to 32 bits, and its negative would pass as -1; both have to be refused
// instead.
TEST(HostileInputTest, FlagsOutOfRangeAreRefused) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{"--frames", "99999999999999999999"}, "--frames needs a whole number"},
        {{"--frames", "-5"}, "--frames must not be negative"},
        {{"--level", "4294967297"}, "--level needs a 32-bit whole number"},
        {{"--level", "-4294967297"}, "--level needs a 32-bit whole number"},
        {{"--seed", "99999999999999999999999"}, "--seed needs a whole number"},
        {{"--dt", "1e9"}, "--dt must lie between 0.0001 and 1"},
        {{"--dt", "0.00001"}, "--dt must lie between 0.0001 and 1"},
        {{"--dt", "0"}, "--dt must lie between 0.0001 and 1"},
    };
    for (const Case& c : cases) {
        // The program name takes the first place, as in a real argument list.
        std::vector<const char*> argv{"discrelay"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(std::string(c.args[0]) + " " + c.args[1]);
        RunnerOptions o;
        std::string error;
        EXPECT_FALSE(o.Parse(static_cast<int>(argv.size()), argv.data(), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    RunnerOptions o;
    std::string error;
    // The accepted side of the limits: the longest step, the largest 32-bit level, zero frames and
    // the largest 64-bit seed. The 9 passed to Parse is the length of this list and has to change
    // with it.
    const char* edge[] = {"discrelay",           "--dt", "1", "--level", "2147483647", "--frames", "0", "--seed",
                          "18446744073709551615"};
    EXPECT_TRUE(o.Parse(9, edge, error)) << error;
    EXPECT_EQ(*o.level, 2147483647);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
}

// 1e400 and 2E2272 lie beyond the range of a double. The third text nests a million arrays, which
// could exhaust the call stack of a recursive parser, so the depth limit has to stop it first.
TEST(HostileInputTest, ReplaysThatWouldCrashAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"events":[{"t":1e400,"type":"up"}]})", "not valid JSON"},
        {R"({"events":[{"t":2E2272,"type":"up"}]})", "not valid JSON"},
        {R"({"events":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}", "nested deeper than 256"},
    };
    for (const auto& [text, message] : cases) {
        ReplayScript replay;
        std::string error;
        EXPECT_FALSE(replay.Parse(text, "hostile.json", error));
        // The message has to start with the name handed to Parse, so a user sees which file is at
        // fault.
        EXPECT_EQ(error.rfind("hostile.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// The same kinds of input as above, now through the whole program: the parser's refusal has to
// reach the output and the exit code.
TEST(HostileInputTest, TheRunnerRefusesBadInputWithExitCode2) {
    RunnerHarness h;
    const std::string replay = h.WriteReplay("huge.json", nlohmann::json::parse(R"({"events":[]})"));
    {
        // WriteReplay takes parsed JSON, which cannot hold 1e400, so a valid file is written first
        // and then overwritten with the raw text. The inner block closes the stream before the run
        // reads the file.
        std::ofstream out(replay);
        out << R"({"events":[{"t":1e400,"type":"up"}]})";
    }
    RunResult r = h.Run({"--replay", replay});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("not valid JSON"), std::string::npos) << r.output;

    r = h.Run({"--dt", "1e9"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("--dt must lie between"), std::string::npos) << r.output;

    const std::string level = h.WorkDir() + "/deep.json";
    {
        std::ofstream out(level);
        // The depth sits in a comment field, so the nesting alone has to get the level refused.
        out << R"({"name":"L","comment":)" << std::string(100000, '[') << std::string(100000, ']') << "}";
    }
    r = h.Run({"--level-file", level, "--frames", "2"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("could not be loaded"), std::string::npos) << r.output;
}

TEST(HostileInputTest, ADumpOrTraceThatCannotBeWrittenExitsWith2) {
    RunnerHarness h;
    // On Linux /dev/full opens normally and fails each write for lack of space, so this covers an
    // error that shows only when data is written out, after a successful open.
    RunResult r = h.Run({"--frames", "3", "--dump", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("cannot write the dump to /dev/full"), std::string::npos) << r.output;

    r = h.Run({"--frames", "3", "--trace", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("/dev/full: cannot write the trace"), std::string::npos) << r.output;
}

// Two ways to fail are covered: /dev/full opens but takes no data, while a path that runs through
// an ordinary file cannot be opened or created at all.
TEST(HostileInputTest, EveryOutputThatCannotBeWrittenEndsTheRunWithOneLineAndExit2) {
    RunnerHarness h;
    const std::string file = h.WorkDir() + "/a-file";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // first run.
    std::ofstream(file) << "not a folder";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--frames", "3", "--frame-times", "/dev/full"}, "discrelay: cannot write the frame times to /dev/full"},
        {{"--frames", "3", "--record", "/dev/full"}, "discrelay: /dev/full: cannot write the replay file"},
        {{"--frames", "3", "--record", file + "/replay.json"},
         "discrelay: " + file + "/replay.json: cannot write the replay file"},
        {{"--frames", "30", "--screenshot", "/dev/full", "--at", "0.1"},
         "discrelay: cannot write the screenshot /dev/full: the file could not be written whole"},
        {{"--frames", "30", "--screenshot", file + "/shot.png", "--at", "0.1"},
         "discrelay: cannot write the screenshot " + file + "/shot.png"},
        {{"--autoplay", "--frames", "3", "--autoplay-shots", file + "/shots"},
         "discrelay: cannot make the folder " + file + "/shots for the screenshots"},
    };
    for (const Case& c : cases) {
        // The label reads the third and fourth arguments, so a new case needs at least four.
        SCOPED_TRACE(c.args[2] + " " + c.args[3]);
        const RunResult r = h.Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        // The line has to open the output, and with the single newline counted below it is also
        // the whole of it: no second message and no other log text.
        EXPECT_EQ(r.output.rfind(c.line, 0), 0u) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    EXPECT_EQ(std::ifstream(file).rdbuf()->in_avail() > 0, true) << "the file in the way is left as it was";
}

namespace {

/// The first object of that name in the tree, depth first; null when none.
nlohmann::json* Find(nlohmann::json& o, const std::string& name) {
    // The default keeps an object without a name from throwing. The object itself is tested before
    // its children, so an outer match wins over an inner one.
    if (o.value("name", std::string()) == name) return &o;
    if (auto ch = o.find("children"); ch != o.end())
        for (auto& c : *ch)
            if (nlohmann::json* found = Find(c, name)) return found;
    // The pointer leads into the caller's tree, so a change made through it changes the level;
    // adding to or removing from the arrays around it can make it invalid.
    return nullptr;
}

// Throws where Find returns null, so a case whose object is no longer in the level fails instead
// of playing an unchanged level.
nlohmann::json& Named(nlohmann::json& o, const std::string& name) {
    if (nlohmann::json* found = Find(o, name)) return *found;
    throw std::runtime_error("no object " + name);
}

// Returns the first component of that type. An object without a component list ends in the same
// exception, since the loop then has nothing to visit.
nlohmann::json& Component(nlohmann::json& o, const std::string& type) {
    for (auto& c : o["components"])
        if (c["type"] == type) return c;
    throw std::runtime_error("no component " + type);
}

} // namespace

TEST(HostileInputTest, RunnerLevelsWithAbsurdNumbersPlayToAnEnd) {
    // Each ran out of memory, ran for ever or drove the runner off into
    // numbers that are none; each now plays to the end of its level.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> level;
        std::function<void(nlohmann::json&)> replay;
        const char* state;
        std::function<void(const RunResult&)> check;
    };
    // For cases that leave the level or the replay as it is.
    auto none = [](nlohmann::json&) {};
    const std::vector<Case> cases = {
        {"a door asking for 2147483647",
         [](nlohmann::json& l) { Component(Named(l, "Door1"), "Door")["DoorAmount"] = 2147483647; }, none, "OVER",
         [](const RunResult& r) {
             // The door asks for far more than the stack holds, so the shots stop when the stack
             // is empty, not when the door is satisfied.
             EXPECT_EQ(r.dump["runnerStack"], 0) << "every object carried flew at the door";
             EXPECT_NEAR(r.dump["runnerDistance"].get<double>(), 75, 1) << "stopped at the door";
         }},
        {"a gate adding 100000 to a coin pile",
         [](nlohmann::json& l) { Component(Named(l, "Gate"), "ItemPartData")["Amount"] = 100000; }, none,
         "COMPLETED",
         [](const RunResult& r) {
             // The pile's 100,004 coins all reach the stack and the slot, bodies or not.
             EXPECT_GT(r.dump["collectedCoins"].get<int>(), 100004);
             EXPECT_EQ(r.dump["runnerStack"], 0);
         }},
        {"a gate adding 2147483647 to a coin pile",
         [](nlohmann::json& l) { Component(Named(l, "Gate"), "ItemPartData")["Amount"] = 2147483647; }, none,
         "COMPLETED",
         [](const RunResult& r) {
             // The pile's own 4 coins plus 2147483647 pass the largest 32-bit int by 4, and a
             // wrapped sum would be negative.
             EXPECT_GT(r.dump["collectedCoins"].get<int>(), 2000000000) << "held at the top, not wrapped";
         }},
        {"drags of 1e300 either way", none,
         [](nlohmann::json& replay) {
             auto& e = replay["events"];
             // The second insertion goes one place further, so the drag to the right at 2.0 s
             // comes before the one to the left at 2.1 s. 1e300 is far beyond a float's range of
             // about 3.4e38.
             e.insert(e.begin() + 2, nlohmann::json::object({{"t", 2.0}, {"type", "drag"}, {"dx", 1e300}, {"dy", 0.0}}));
             e.insert(e.begin() + 3,
                      nlohmann::json::object({{"t", 2.1}, {"type", "drag"}, {"dx", -1e300}, {"dy", -1e300}}));
         },
         "OVER",
         [](const RunResult& r) {
             EXPECT_EQ(r.traceText.find("rejected"), std::string::npos);
             EXPECT_EQ(r.traceText.find("nan"), std::string::npos);
             // The drag to the right holds the target at 1e6 and the one to the left takes it to
             // -1e6, so the recorded drags that follow are too small to bring it back. The exact
             // -7 comes from the clamp to the band.
             EXPECT_EQ(r.dump["runnerOffset"], -7.0) << "at the edge of the band, a number";
         }},
    };
    RunnerHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both documents are read afresh for each case, so one case's edits do not reach the next.
        nlohmann::json level, replay;
        std::ifstream(std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level4.json") >> level;
        std::ifstream(std::string(DR_TEST_FIXTURES) + "/replays/runner_level4.json") >> replay;
        c.level(level);
        c.replay(replay);
        const std::string levelFile = h.WorkDir() + "/level.json";
        // The one level file is overwritten for each case, and the stream closes before the run
        // starts.
        std::ofstream(levelFile) << level.dump();
        const RunResult r = h.Run({"--level-file", levelFile, "--replay", h.WriteReplay("replay.json", replay)});
        // Absurd but well-formed numbers are played, not refused, hence code 0. The assertion ends
        // the test here because the checks below need the dump of a finished run.
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.dump["state"], c.state);
        c.check(r);
    }
}

} // namespace
} // namespace dr::test
