/*
 * Checks the parsing of replay scripts and their playback. The first two tests want a bad script
 * or a missing file to be refused with a message that names the file. The last one parses a script
 * written out of order, pumps it frame by frame into a PointerInput, with control names going to a
 * separate list, and notes the frame on which the events show. Pump has to run before BeginFrame
 * for an event to be read in the frame it is due.
 */
#include "platform/input/ReplayScript.h"

#include "platform/input/PointerInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dr {
namespace {

TEST(ReplayScript, ErrorsNameTheFileAndTheEvent) {
    struct Case {
        const char* text;
        // Fragments the message must contain, in any order.
        std::vector<std::string> mentions;
    };
    // Events are counted from 0 in the messages, so the nameless control in third place is
    // reported as "event 2".
    const Case cases[] = {
        {R"({"events": [{"t": 0.5, "type": "up"}, {"t": 1, "type": "down", "x": 0.5}]})",
         {"level.json", "event 1", "\"y\""}},
        {R"({"events": [{"t": 0.5, "type": "down", "x": 540, "y": 0.5}]})", {"event 0", "\"x\"", "0..1"}},
        {R"({"events": [{"t": 0.5, "type": "move", "x": "0.5", "y": 0.5}]})", {"event 0", "\"x\"", "number"}},
        {R"({"events": [{"type": "up"}]})", {"event 0", "\"t\""}},
        {R"({"events": [{"t": -1, "type": "up"}]})", {"event 0", "\"t\"", "negative"}},
        {R"({"events": [{"t": 1, "type": "tap"}]})", {"event 0", "\"tap\""}},
        {R"({"events": [{"t": 1}]})", {"event 0", "\"type\""}},
        {R"({"events": [{"t": 0, "type": "up"}, {"t": 0, "type": "up"}, {"t": 2, "type": "control"}]})",
         {"event 2", "\"name\""}},
        {R"({"events": [{"t": 2, "type": "drag", "dx": 0.1}]})", {"event 0", "\"dy\""}},
        {R"({"events": [3]})", {"event 0", "object"}},
        {R"({"events": [{"t": 0.5, "type": "up"},]})", {"level.json", "JSON"}},
        {R"({"evts": []})", {"level.json", "\"events\""}},
        {R"([])", {"level.json", "\"events\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReplayScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, "level.json", error));
        // Searching backwards from position 0 can only match at the very start, so the message has
        // to begin with the file name.
        EXPECT_EQ(error.rfind("level.json", 0), 0u) << error;
        for (const std::string& m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << error;
        // A failed parse keeps nothing, not even the valid events ahead of the bad one, such as
        // the "up" at 0.5 in the first case.
        EXPECT_TRUE(script.Events().empty());
    }
}

TEST(ReplayScript, LoadNamesAMissingFile) {
    ReplayScript script;
    std::string error;
    EXPECT_FALSE(script.Load("/tmp/dr-no-such-dir/replay.json", error));
    EXPECT_NE(error.find("/tmp/dr-no-such-dir/replay.json"), std::string::npos);
}

TEST(ReplayScript, PumpDeliversDueEventsOnceInTimeOrder) {
    // Written out of order; equal times keep the file's order; unknown keys
    // are ignored.
    const char* text = R"({"events": [
        {"t": 3.0, "type": "drag", "dx": 0.3, "dy": -0.25},
        {"t": 3.7, "type": "control", "name": "OnTheDot"},
        {"t": 0.5, "type": "control", "name": "TapToPlay", "note": "ignored"},
        {"t": 1.0, "type": "down", "x": 0.5, "y": 0.3},
        {"t": 1.0, "type": "control", "name": "Second"},
        {"t": 2.0, "type": "up"},
        {"t": 1.2, "type": "move", "x": 0.55, "y": 0.2}]})";
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, "s.json", error)) << error;
    ASSERT_EQ(script.Events().size(), 7u);
    std::vector<double> times;
    for (const auto& e : script.Events()) times.push_back(e.t);
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0, 1.0, 1.2, 2.0, 3.0, 3.7}));
    EXPECT_EQ(script.Events()[1].type, ReplayEvent::Type::Down);
    EXPECT_EQ(script.Events()[2].name, "Second");
    EXPECT_DOUBLE_EQ(script.Duration(), 3.7);

    PointerInput input;
    std::vector<std::string> controls;
    const double dt = 1.0 / 60.0;
    int pressFrame = -1, releaseFrame = -1, dragFrame = -1;
    std::vector<std::pair<int, std::string>> controlFrames;
    Vec2 drag{0, 0};
    for (int frame = 0; frame < 240; ++frame) {
        // Emptied before each Pump, so that what the list holds afterwards was delivered in this
        // frame.
        controls.clear();
        script.Pump(frame * dt, input, controls, 1000, 2000);
        input.BeginFrame();
        for (const auto& c : controls) controlFrames.emplace_back(frame, c);
        if (input.GetPressed()) pressFrame = frame;
        if (input.GetReleased()) releaseFrame = frame;
        // Frame 72 is 1.2 s, when the move is due: 0.55 × 1000 = 550 and 0.2 × 2000 = 400.
        if (frame == 72) {
            EXPECT_EQ(input.Position(), Vec2(550, 400));
        }
        for (const Vec2& d : input.Drags()) {
            // The scripted drag comes at 3.0 s, after the up at 2.0 s. This check leaves out drags
            // that stem from held movement, such as the move at 1.2 s.
            if (!input.GetHeld()) {
                dragFrame = frame;
                drag = d;
            }
        }
    }
    // 222 × (1/60) rounds to just below 3.7: the event still lands on frame 222.
    EXPECT_EQ(controlFrames,
              (std::vector<std::pair<int, std::string>>{{30, "TapToPlay"}, {60, "Second"}, {222, "OnTheDot"}}));
    // The frames are time × 60: the down at 1.0 s, the up at 2.0 s and the drag at 3.0 s.
    EXPECT_EQ(pressFrame, 60);
    EXPECT_EQ(releaseFrame, 120);
    EXPECT_EQ(dragFrame, 180);
    EXPECT_EQ(drag, Vec2(300, -500)); // screen fractions × screen size
    EXPECT_TRUE(script.Finished());

    script.Rewind();
    EXPECT_FALSE(script.Finished());
}

} // namespace
} // namespace dr
