// The runner's command line: what each flag stores, the exact line a fault
// gets (the acceptance scenarios read them; the range faults of the numbers
// are HostileInputTest's), and --help listing every flag.
#include "app/RunnerOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace dr::test {
namespace {

// Puts a program name in front of the flags, as a real command line has, so that the first flag
// stands at argv[1]. The pointers borrow the strings in `args`, so `args` has to outlive the call.
// Returns what the parser returns, with its fault line in `error`.
bool Parse(const std::vector<std::string>& args, RunnerOptions& o, std::string& error) {
    std::vector<const char*> argv{"discrelay"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return o.Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(RunnerOptionsTest, EachFlagStoresItsValue) {
    struct Case {
        std::vector<std::string> args;
        // A std::function, so that each row can bring its own check. The checks compare only the
        // fields their row is about.
        std::function<bool(const RunnerOptions&)> holds;
    };
    const Case cases[] = {
        {{"--headless", "--debug-log"}, [](auto& o) { return o.headless && o.debugLog; }},
        {{"-h"}, [](auto& o) { return o.help; }},
        {{"--data-dir", "d", "--assets",      "a", "--replay",   "r", "--record",     "w", "--trace",          "t",
          "--dump",     "u", "--frame-times", "f", "--log-file", "l", "--level-file", "L", "--autoplay-shots", "s"},
         [](auto& o) {
             // Each flag was given a different value, so a value stored in another flag's field
             // fails here. Only case separates the log file's "l" from the level file's "L".
             return o.dataDir == "d" && o.assetsDir == "a" && o.replayFile == "r" && o.recordFile == "w" &&
                    o.traceFile == "t" && o.dumpFile == "u" && o.frameTimesFile == "f" && o.logFile == "l" &&
                    o.levelFile == "L" && o.autoplayShots == "s";
         }},
        {{"--seed", "-1"}, [](auto& o) { return o.seed == UINT64_MAX; }},
        {{"--seed", "18446744073709551615"}, [](auto& o) { return o.seed == UINT64_MAX; }},
        {{"--dt", "0.0001", "--frames", "0", "--level", "-2147483648"},
         [](auto& o) { return o.dt == 0.0001 && o.frames == 0L && o.level == INT32_MIN; }},
        {{"--seconds", "2.5"}, [](auto& o) { return o.seconds == 2.5 && !o.frames; }},
        {{"--screenshot", "a.png", "--at", "1", "--screenshot", "b.png"},
         [](auto& o) {
             // --at belongs to the --screenshot before it: a.png gets 1, while b.png, which has no
             // --at after it, stays at 0.
             return o.screenshots.size() == 2 && o.screenshots[0].file == "a.png" && o.screenshots[0].at == 1 &&
                    o.screenshots[1].at == 0;
         }},
        {{"--size", "16x20"}, [](auto& o) { return o.width == 16 && o.height == 20; }},
        {{"--autoplay-levels", "3"}, [](auto& o) { return o.autoplay && o.autoplayLevels == 3; }},
        {{"--check", "a.json", "b.json", "--assets", "x"},
         [](auto& o) {
             // The file list ends at the next flag, so neither --assets nor its value "x" counts
             // as a level file.
             return o.check && o.checkFiles == std::vector<std::string>{"a.json", "b.json"};
         }},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so that a value left by an earlier row cannot satisfy this
        // one.
        RunnerOptions o;
        std::string error;
        SCOPED_TRACE(c.args[0]);
        ASSERT_TRUE(Parse(c.args, o, error)) << error;
        EXPECT_TRUE(c.holds(o));
    }
}

TEST(RunnerOptionsTest, AFaultGetsItsOwnLine) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The second row shows that --help does not end the parsing: an unknown flag after it is still
    // a fault. In the last row a flag right after --check is not taken for a file name. A side
    // that is too small, as in 15x960, gets the same line as a size without its x.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--help", "--frobnicate"}, "unknown option --frobnicate"},
        {{"--data-dir"}, "--data-dir needs a value"},
        {{"--seed"}, "--seed needs a value"},
        {{"--size"}, "--size needs a value"},
        {{"--seed", "x"}, "--seed needs a whole number of at most 64 bits, got \"x\""},
        {{"--frames", "1.5"}, "--frames needs a whole number, got \"1.5\""},
        {{"--dt", "nan"}, "--dt needs a number of seconds, got \"nan\""},
        {{"--seconds", "-1"}, "--seconds needs a number of seconds, got \"-1\""},
        {{"--at", "1"}, "--at follows a --screenshot FILE"},
        {{"--screenshot", "a.png", "--at", "x"}, "--at needs a number of seconds, got \"x\""},
        {{"--size", "540"}, "--size needs WxH, e.g. 540x960"},
        {{"--size", "15x960"}, "--size needs WxH, e.g. 540x960"},
        {{"--autoplay-levels", "0"}, "--autoplay-levels needs a whole number of levels (1 or more), got \"0\""},
        {{"--autoplay-levels", "100001"},
         "--autoplay-levels needs a whole number of levels (1 or more), got \"100001\""},
        {{"--check"}, "--check needs one or more level files"},
        {{"--check", "--headless"}, "--check needs one or more level files"},
    };
    for (const Case& c : cases) {
        RunnerOptions o;
        std::string error;
        SCOPED_TRACE(c.args[0]);
        EXPECT_FALSE(Parse(c.args, o, error));
        // Compared as a whole, so any change of wording in the parser has to be made here too.
        EXPECT_EQ(error, c.error);
    }
}

TEST(RunnerOptionsTest, HelpListsEveryFlagOfTheSynopsisAndEachIsKnown) {
    const std::string usage = RunnerOptions::Usage();
    const std::string help = RunnerOptions::Help();
    // rfind with position 0 can match only at the very start, so 0 means that the help opens with
    // the synopsis.
    EXPECT_EQ(help.rfind(usage, 0), 0u);
    // A set, as the synopsis may name a flag more than once.
    std::set<std::string> flags;
    // Matches long flags only; a short one such as -h is not collected.
    const std::regex flag("--[a-z-]+");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), flag); it != std::sregex_iterator(); ++it)
        flags.insert(it->str());
    // Without this floor, a synopsis in which the pattern found nothing would leave the loop below
    // empty and the test would pass.
    EXPECT_GE(flags.size(), 20u);
    for (const std::string& f : flags) {
        // The line break and two spaces ask for a line of the flag's own, and the trailing space
        // for its whole name: the line of --autoplay-levels does not stand in for --autoplay.
        EXPECT_NE(help.find("\n  " + f + " "), std::string::npos) << f;
        RunnerOptions o;
        std::string error;
        // The result is ignored on purpose. A flag that takes a value fails when it is alone, with
        // "needs a value", and that still shows it is known.
        Parse({f}, o, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << f;
    }
}

} // namespace
} // namespace dr::test
