/*
 * Checks that a recording written to a file and loaded by ReplayScript gives the same input back.
 * The recorder takes pixels together with the screen size and stores fractions, which Pump turns
 * into pixels again for the size it is given.
 */
#include "platform/input/ReplayRecorder.h"

#include "platform/input/PointerInput.h"
#include "platform/input/ReplayScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dr {
namespace {

TEST(ReplayRecorder, RecordingReplaysToTheSameInput) {
    const int w = 720, h = 1280;
    ReplayRecorder rec;
    rec.Control(0.25, "TapToPlay");
    rec.Down(0.5, 360, 384, w, h);
    rec.Move(0.6, 396, 256, w, h);
    // Positions are clamped to the screen, 800 of 720 to 1.0 and -20 to 0.0, because the parser
    // refuses fractions outside 0..1.
    rec.Move(0.65, 800, -20, w, h); // a mouse dragged out of the window
    rec.Up(0.7);
    rec.Drag(1.0, 216, 0, w, h);

    char pattern[] = "/tmp/dr-record-XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern must be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/rec.json";
    std::string error;
    ASSERT_TRUE(rec.Write(path, error)) << error;

    ReplayScript script;
    ASSERT_TRUE(script.Load(path, error)) << error;
    std::filesystem::remove_all(pattern);
    ASSERT_EQ(script.Events().size(), 6u);
    const auto& e = script.Events();
    EXPECT_EQ(e[0].name, "TapToPlay");
    EXPECT_DOUBLE_EQ(e[1].x, 0.5);
    EXPECT_DOUBLE_EQ(e[1].y, 0.3);
    EXPECT_DOUBLE_EQ(e[2].x, 0.55);
    EXPECT_DOUBLE_EQ(e[2].y, 0.2);
    EXPECT_DOUBLE_EQ(e[3].x, 1.0);
    EXPECT_DOUBLE_EQ(e[3].y, 0.0);
    EXPECT_EQ(e[4].type, ReplayEvent::Type::Up);
    EXPECT_DOUBLE_EQ(e[5].dx, 0.3);

    // Played back at the recorded screen size, the pointer sees the pixels fed.
    PointerInput input;
    std::vector<std::string> controls;
    // At 0.6 s the control, the down and the first move are due, so the position is that move's.
    script.Pump(0.6, input, controls, w, h);
    input.BeginFrame();
    EXPECT_EQ(controls, std::vector<std::string>{"TapToPlay"});
    EXPECT_TRUE(input.GetPressed());
    EXPECT_EQ(input.Position(), Vec2(396, 256));
}

TEST(ReplayRecorder, EmptyRecordingIsAValidScript) {
    ReplayScript script;
    std::string error;
    EXPECT_TRUE(script.Parse(ReplayRecorder{}.ToText(), "empty", error)) << error;
    EXPECT_TRUE(script.Finished());
}

} // namespace
} // namespace dr
