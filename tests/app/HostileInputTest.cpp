// Hostile input from outside the game: flags, replays and output files that
// cannot be written. Each is refused with one clear line and exit code 2.
#include "app/RunnerHarness.h"
#include "app/RunnerOptions.h"
#include "platform/input/ReplayScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace dr::test {
namespace {

TEST(HostileInputTest, FlagsOutOfRangeAreRefused) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // The numbers are picked to overflow a narrow conversion: 4294967297 is 2^32 + 1, which cut to
    // 32 bits becomes 1, and its negative becomes -1, so a narrowed value could pass for an
    // ordinary number. The long frame count and seed exceed even 64 bits.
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
        // Parse gets its arguments laid out as main does, so the program name fills the first
        // slot.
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
    // The accepted ends of the ranges: a step of exactly 1, the largest signed 32-bit level, zero
    // frames and 2^64 - 1 as the seed. The count of 9 passed to Parse must match the entries here.
    const char* edge[] = {"discrelay",           "--dt", "1", "--level", "2147483647", "--frames", "0", "--seed",
                          "18446744073709551615"};
    EXPECT_TRUE(o.Parse(9, edge, error)) << error;
    EXPECT_EQ(*o.level, 2147483647);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
}

TEST(HostileInputTest, ReplaysThatWouldCrashAreRefused) {
    // 1e400 and 2E2272 are well-formed JSON numbers but lie beyond the largest double, about
    // 1.8e308. The brackets in the last case balance, so depth alone gets it refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"events":[{"t":1e400,"type":"up"}]})", "not valid JSON"},
        {R"({"events":[{"t":2E2272,"type":"up"}]})", "not valid JSON"},
        {R"({"events":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}", "nested deeper than 256"},
    };
    for (const auto& [text, message] : cases) {
        ReplayScript replay;
        std::string error;
        EXPECT_FALSE(replay.Parse(text, "hostile.json", error));
        EXPECT_EQ(error.rfind("hostile.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(HostileInputTest, TheRunnerRefusesBadInputWithExitCode2) {
    RunnerHarness h;
    // A JSON value cannot carry 1e400, since parsing it throws, so a valid script is written first
    // to get the path and raw text then replaces it.
    const std::string replay = h.WriteReplay("huge.json", nlohmann::json::parse(R"({"events":[]})"));
    {
        // The block closes the stream, so the text is written out before the runner opens the
        // file.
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
        out << R"({"name":"L","comment":)" << std::string(100000, '[') << std::string(100000, ']') << "}";
    }
    r = h.Run({"--level-file", level, "--frames", "2"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("could not be loaded"), std::string::npos) << r.output;
}

TEST(HostileInputTest, ADumpOrTraceThatCannotBeWrittenExitsWith2) {
    RunnerHarness h;
    // On Linux /dev/full opens normally and fails each write with a no-space error, so the runner
    // has to notice the failed write; checking the open is not enough.
    RunResult r = h.Run({"--frames", "3", "--dump", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("cannot write the dump to /dev/full"), std::string::npos) << r.output;

    r = h.Run({"--frames", "3", "--trace", "/dev/full"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("/dev/full: cannot write the trace"), std::string::npos) << r.output;
}

} // namespace
} // namespace dr::test
