/*
 * Drives a trace writer that puts one JSON object on each line, led by the frame number and the
 * time, and compares the output byte for byte. Tests that need a file open the writer inside a
 * temporary directory, write, and read the file back raw; the line layout is checked on the string
 * FormatLine returns, without a file.
 */
#include "platform/store/TraceWriter.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dr {
namespace {

using nlohmann::ordered_json;

// Reads in binary so that line ends compare unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::TempDir;

/// A small run: the clock is accumulated the way a frame loop does it.
void TraceRun(TraceWriter& w) {
    const double dt = 1.0 / 60.0;
    double t = 0;
    for (int frame = 0; frame < 240; ++frame, t += dt) {
        // Multiples of 37 below 240 give 7 lines (0, 37, up to 222); frames 100 and 200 add one
        // each, 9 in all.
        if (frame % 37 == 0) w.Write(frame, t, {{"kind", "log"}, {"level", "info"}, {"text", "tick"}});
        if (frame == 100) w.Write(frame, t, {{"kind", "state"}, {"value", "PLAYING"}});
        if (frame == 200) w.Write(frame, t, {{"kind", "haptic"}, {"type", "soft"}});
    }
}

TEST(TraceWriter, IdenticalRunsGiveIdenticalBytes) {
    TempDir dir;
    std::string error;
    for (const char* name : {"/a.jsonl", "/b.jsonl"}) {
        TraceWriter w;
        ASSERT_TRUE(w.Open(dir.path + name, error)) << error;
        TraceRun(w);
    }
    const std::string a = ReadAll(dir.path + "/a.jsonl");
    // Two unreadable files would also compare equal, so the first must hold something.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, ReadAll(dir.path + "/b.jsonl"));
    // Reopening truncates: the same run again gives the same file.
    {
        TraceWriter w;
        ASSERT_TRUE(w.Open(dir.path + "/a.jsonl", error));
        TraceRun(w);
    }
    EXPECT_EQ(ReadAll(dir.path + "/a.jsonl"), a);
}

TEST(TraceWriter, LineStartsWithFrameAndRoundedTime) {
    struct Case {
        double t;
        const char* expected;
    };
    // Time is rounded to six decimals: 0.1 + 0.2 is slightly above 0.3 in a double, and
    // 600.0000004 loses its tail. A tiny negative must come out as 0.0, without a minus sign.
    const Case cases[] = {
        {0.1 + 0.2, R"({"frame":12,"t":0.3,"kind":"log","level":"error","text":"Tap ToPlay"})"},
        {12 * (1.0 / 60.0), R"({"frame":12,"t":0.2,"kind":"log","level":"error","text":"Tap ToPlay"})"},
        {-1e-9, R"({"frame":12,"t":0.0,"kind":"log","level":"error","text":"Tap ToPlay"})"},
        {600.0000004, R"({"frame":12,"t":600.0,"kind":"log","level":"error","text":"Tap ToPlay"})"},
    };
    const ordered_json fields = {{"kind", "log"}, {"level", "error"}, {"text", "Tap ToPlay"}};
    for (const Case& c : cases) EXPECT_EQ(TraceWriter::FormatLine(12, c.t, fields), c.expected);

    // Field order is kept; fields cannot replace the line's own frame and time.
    EXPECT_EQ(TraceWriter::FormatLine(3, 0.05,
                                      {{"t", 99},
                                       {"kind", "analytics"},
                                       {"event", "finished"},
                                       {"completed", false},
                                       {"score", 0},
                                       {"frame", 7}}),
              R"({"frame":3,"t":0.05,"kind":"analytics","event":"finished","completed":false,"score":0})");
    // Bytes that are not UTF-8 do not stop the trace.
    EXPECT_EQ(TraceWriter::FormatLine(0, 0, {{"text", std::string("bad \xff byte")}}),
              "{\"frame\":0,\"t\":0.0,\"text\":\"bad \xef\xbf\xbd byte\"}");
}

TEST(TraceWriter, EachLineIsOnDiskBeforeTheNextCall) {
    TempDir dir;
    std::string error;
    TraceWriter w;
    ASSERT_TRUE(w.Open(dir.path + "/t.jsonl", error));
    w.Write(1, 0.0166667, {{"kind", "reload"}});
    // Read while the writer is still open, so a line held back in a buffer would fail here.
    EXPECT_EQ(ReadAll(dir.path + "/t.jsonl"), "{\"frame\":1,\"t\":0.016667,\"kind\":\"reload\"}\n");
    // A failed Open also closes the file that was open before, and the error names the path.
    EXPECT_FALSE(w.Open(dir.path + "/missing/t.jsonl", error));
    EXPECT_NE(error.find("missing/t.jsonl"), std::string::npos);
    EXPECT_FALSE(w.IsOpen());
    w.Write(2, 0, {{"kind", "reload"}}); // closed: nothing, no crash
}

} // namespace
} // namespace dr
