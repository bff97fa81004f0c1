/*
 * Checks how pointer events that arrive at any moment become readings that hold for one frame. The
 * first two tests use RunReplay, which pumps a JSON script into a PointerInput and samples it once
 * per frame; Timeline can then fold the samples into a short string to compare. The other two feed
 * the pointer directly, with BeginFrame marking the point where a frame's readings are taken. A
 * press or release that cannot share a frame with the events before it is held back for a later
 * BeginFrame.
 */
#include "platform/input/PointerInput.h"

#include "platform/input/ReplayScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dr {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
// Frame n samples the time n / 60, so an event at 0.5 s is due on frame 30 and one at 0.501 s on
// frame 31.
constexpr double kDt = 1.0 / 60.0;

struct FrameReading {
    bool pressed, held, released;
    Vec2 position;
    float axisX;
    std::vector<Vec2> drags;
};

/// Runs a replay through the frame loop's input step: per frame, the script
/// pumps the events due by the frame's time, then the input samples.
std::vector<FrameReading> RunReplay(const std::string& json, int frames) {
    ReplayScript script;
    std::string error;
    // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_TRUE(script.Parse(json, "test.json", error)) << error;
    PointerInput input;
    std::vector<std::string> controls;
    std::vector<FrameReading> out;
    for (int frame = 0; frame < frames; ++frame) {
        script.Pump(frame * kDt, input, controls, kWidth, kHeight);
        input.BeginFrame();
        // The readings are stored by value, so they outlive the PointerInput, which is local to
        // this function.
        out.push_back({input.GetPressed(), input.GetHeld(), input.GetReleased(), input.Position(), input.AxisMouseX(),
                       input.Drags()});
    }
    return out;
}

// The letters keep the order P, H, R, so a press frame that is also held reads "PH"; a frame with
// none of them gives "-".
std::string Code(const FrameReading& r) {
    std::string c;
    if (r.pressed) c += 'P';
    if (r.held) c += 'H';
    if (r.released) c += 'R';
    return c.empty() ? "-" : c;
}

/// Frame codes run-length encoded: "31- PH 4H R 33-".
std::string Timeline(const std::vector<FrameReading>& frames) {
    std::string out;
    // Each pass takes one run: j stops at the first frame with another code and i jumps there.
    // Five frames of "H" become "5H", while a run of one gets no number.
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j < frames.size() && Code(frames[j]) == Code(frames[i])) ++j;
        if (!out.empty()) out += ' ';
        if (j - i > 1) out += std::to_string(j - i);
        out += Code(frames[i]);
        i = j;
    }
    return out;
}

TEST(PointerInput, ReplayDrivesPressedHeldReleasedFrameByFrame) {
    // The runs of a timeline add up to the 70 frames played: "30- PH 5H R 33-" is 30 + 1 + 5 + 1 +
    // 33, with the release on frame 36 because 0.6 × 60 = 36.
    struct Case {
        const char* name;
        const char* events;
        const char* timeline; // 70 frames
    };
    // When a press and its release fall in one frame, the press is read first and the release one
    // frame later. The four events of the two quick taps are therefore spread over frames 31 to 34
    // as PH, R, PH, R.
    const Case cases[] = {
        {"press, hold, release", R"([{"t":0.5,"type":"down","x":0.5,"y":0.3},{"t":0.6,"type":"up"}])",
         "30- PH 5H R 33-"},
        {"tap inside one frame", R"([{"t":0.501,"type":"down","x":0.5,"y":0.3},{"t":0.502,"type":"up"}])",
         "31- PH R 37-"},
        {"down and up at the same instant", R"([{"t":0.5,"type":"down","x":0.1,"y":0.1},{"t":0.5,"type":"up"}])",
         "30- PH R 38-"},
        {"two taps inside one frame",
         R"([{"t":0.501,"type":"down","x":0.5,"y":0.3},{"t":0.502,"type":"up"},
             {"t":0.503,"type":"down","x":0.5,"y":0.3},{"t":0.504,"type":"up"}])",
         "31- PH R PH R 35-"},
        {"release and press again inside one frame",
         R"([{"t":0.1,"type":"down","x":0.5,"y":0.3},{"t":0.501,"type":"up"},
             {"t":0.502,"type":"down","x":0.2,"y":0.2},{"t":0.8,"type":"up"}])",
         "6- PH 24H R PH 15H R 21-"},
        {"a second down while held is no new press",
         R"([{"t":0.1,"type":"down","x":0.5,"y":0.3},{"t":0.2,"type":"down","x":0.9,"y":0.9},
             {"t":0.3,"type":"up"},{"t":0.4,"type":"up"}])",
         "6- PH 11H R 51-"},
        {"up without down is nothing", R"([{"t":0.1,"type":"up"}])", "70-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = RunReplay(std::string(R"({"events":)") + c.events + "}", 70);
        EXPECT_EQ(Timeline(frames), c.timeline);
    }
}

TEST(PointerInput, PositionIsInPixelsFromTheBottomLeft) {
    const auto frames = RunReplay(R"({"events":[{"t":0.5,"type":"down","x":0.5,"y":0.25},
        {"t":0.51,"type":"move","x":0.75,"y":0.5},{"t":0.7,"type":"up"},
        {"t":0.8,"type":"move","x":1.0,"y":0.0}]})",
                                  60);
    // 0.5 × 1080 = 540 and 0.25 × 1920 = 480: the script also counts y from the bottom, so nothing
    // is flipped.
    EXPECT_EQ(frames[30].position, Vec2(540, 480)); // the press frame
    // The move at 0.51 s is later than frame 30's time of 0.5 s, so it first shows on frame 31.
    EXPECT_EQ(frames[31].position, Vec2(810, 960));
    // The up at 0.7 s lands on frame 42 and the next move at 0.8 s on frame 48; in between the
    // last position stands.
    EXPECT_EQ(frames[45].position, Vec2(810, 960)); // released, stays
    EXPECT_EQ(frames[48].position, Vec2(1080, 0));  // hover after release
}

TEST(PointerInput, ATouchIsOnePointerWhateverElseArrives) {
    // The synthetic mouse events of a touch, before or after it, and a second
    // finger: one press, one release, the first touch's position.
    const PointerSource finger = PointerSource::Touch(7);
    const PointerSource second = PointerSource::Touch(8);
    const PointerSource mouse = PointerSource::Mouse();
    struct Case {
        const char* name;
        PointerSource first, echo;
    };
    // The source that goes down first holds the pointer until its own up. Swapping the roles shows
    // that neither touch nor mouse takes precedence over the other.
    for (const Case& c : {Case{"touch first", finger, mouse}, Case{"mouse echo first", mouse, finger}}) {
        SCOPED_TRACE(c.name);
        PointerInput input;
        std::string codes;
        const auto frame = [&] {
            input.BeginFrame();
            // Each frame ends in a space, so the two trailing spaces of the expected string are
            // the one after "R" and the one of a last frame without any reading.
            codes += std::string(input.GetPressed() ? "P" : "") + (input.GetHeld() ? "H" : "") +
                     (input.GetReleased() ? "R" : "") + " ";
        };
        input.Down(100, 200, c.first);
        input.Down(100, 200, c.echo);
        input.Down(900, 900, second);
        frame();
        EXPECT_EQ(input.Position(), Vec2(100, 200));
        input.Move(600, 600, second);
        input.Move(105, 200, c.echo);
        input.Move(110, 200, c.first);
        frame();
        EXPECT_EQ(input.Position(), Vec2(110, 200));
        EXPECT_FLOAT_EQ(input.AxisMouseX(), 1.0f); // 10 px × 0.1
        // Lifting the other two sources must not release: this frame still reads "H", and "R"
        // comes only with the up of the source that pressed.
        input.Up(second);
        input.Up(c.echo);
        frame();
        input.Up(c.first);
        frame();
        frame();
        EXPECT_EQ(codes, "PH H H R  ");
    }
}

TEST(PointerInput, MouseXAndDragsFollowMovementOfThisFrame) {
    PointerInput input;
    // Hover: the axis moves, no drag.
    input.Move(100, 100);
    input.BeginFrame();
    input.Move(130, 100);
    input.Move(120, 140);
    input.BeginFrame();
    // From x 100 to 120 is 20 pixels, and 20 × 0.1 = 2; the detour over 130 cancels out.
    EXPECT_FLOAT_EQ(input.AxisMouseX(), 2.0f);
    EXPECT_TRUE(input.Drags().empty());

    // A press away from the last position is a jump: no axis, no drag.
    input.Down(500, 500);
    input.BeginFrame();
    EXPECT_FLOAT_EQ(input.AxisMouseX(), 0.0f);
    EXPECT_TRUE(input.Drags().empty());

    // Held movement: one drag per frame with its sum, after the explicit ones.
    input.Drag(3, 4);
    input.Move(490, 520);
    input.Drag(-1, 0);
    input.Move(470, 530);
    input.BeginFrame();
    // The moves go from x 500 to 470, which is -30 pixels or -3 on the axis. The explicit drags do
    // not count towards it.
    EXPECT_FLOAT_EQ(input.AxisMouseX(), -3.0f);
    ASSERT_EQ(input.Drags().size(), 3u);
    EXPECT_EQ(input.Drags()[0], Vec2(3, 4));
    EXPECT_EQ(input.Drags()[1], Vec2(-1, 0));
    EXPECT_EQ(input.Drags()[2], Vec2(-30, 30));

    // Readings last one frame.
    input.BeginFrame();
    EXPECT_FLOAT_EQ(input.AxisMouseX(), 0.0f);
    EXPECT_TRUE(input.Drags().empty());
    EXPECT_TRUE(input.GetHeld());

    // A drag queued behind a release that waits for the next frame waits too.
    input.Down(0, 0, PointerSource::Touch(1)); // ignored: the mouse holds
    input.Up();
    // This press cannot share a frame with the release before it, so it is read one BeginFrame
    // later, together with the drag that follows it.
    input.Down(10, 10);
    input.Drag(5, 5);
    input.BeginFrame();
    EXPECT_TRUE(input.GetReleased());
    EXPECT_TRUE(input.Drags().empty());
    input.BeginFrame();
    EXPECT_TRUE(input.GetPressed());
    ASSERT_EQ(input.Drags().size(), 1u);
    EXPECT_EQ(input.Drags()[0], Vec2(5, 5));
}

} // namespace
} // namespace dr
