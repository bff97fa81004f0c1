/*
 * Sends game events through the one shared AnalyticsReporter and checks that each reaches the
 * in-memory list, the observer and a queue file, then that a queue it cannot write does not stop
 * the other two. The reporter and the log keep their settings between tests, so the test puts
 * observers and sinks back at the end.
 */
#include "platform/store/AnalyticsReporter.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dr {
namespace {

using nlohmann::ordered_json;

TEST(AnalyticsReporter, EventsReachMemoryObserverAndQueueFile) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/dr-analytics-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;

    AnalyticsReporter& r = AnalyticsReporter::Get();
    r.ClearEvents();
    r.SetDataDir(dir);
    std::vector<std::string> observed;
    r.SetObserver([&](const ordered_json& e) { observed.push_back(e.dump()); });

    r.GameStarted("level 1");
    r.GameFinished(false, 0, "1level");
    r.GameFinished(true, 37, "2level");

    // ordered_json keeps keys in insertion order, so these strings fix the order of the fields
    // too.
    const std::vector<std::string> expected = {
        R"({"kind":"analytics","event":"started","label":"level 1"})",
        R"({"kind":"analytics","event":"finished","completed":false,"score":0,"label":"1level"})",
        R"({"kind":"analytics","event":"finished","completed":true,"score":37,"label":"2level"})",
    };
    EXPECT_EQ(observed, expected);
    ASSERT_EQ(r.Events().size(), 3u);
    EXPECT_EQ(r.Events()[1].dump(), expected[1]);

    // The queue holds the same events, one per line, with a wall-clock time.
    std::ifstream in(dir + "/analytics.jsonl");
    std::string line;
    std::vector<ordered_json> queued;
    while (std::getline(in, line)) queued.push_back(ordered_json::parse(line));
    ASSERT_EQ(queued.size(), 3u);
    for (size_t i = 0; i < queued.size(); ++i) {
        EXPECT_TRUE(queued[i]["time"].is_number_integer());
        // Queued lines have a time that varies and lack the kind field, so both are removed before
        // comparing.
        queued[i].erase("time");
        ordered_json e = ordered_json::parse(expected[i]);
        e.erase("kind");
        EXPECT_EQ(queued[i], e);
    }

    // An unwritable queue: one error line, events go on.
    Log::SetConsole(false);
    int errors = 0;
    Log::SetSink([&](LogLevel level, std::string_view) { errors += level == LogLevel::Error; });
    r.SetDataDir(dir + "/missing");
    r.GameStarted("level 2");
    r.GameStarted("level 3");
    Log::SetSink({});
    Log::SetConsole(true);
    // Two events failed to reach the queue, but only one error line may appear.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(r.Events().size(), 5u);
    EXPECT_EQ(observed.size(), 5u);

    // The observer refers to a local vector and must be detached before that vector goes out of
    // scope.
    r.SetObserver({});
    r.SetDataDir("");
    r.ClearEvents();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace dr
