#pragma once
// A replay script: timed input for a headless (or windowed) run.
//
//   {"events": [{"t": 0.5, "type": "control", "name": "TapToPlay"},
//               {"t": 1.0, "type": "down", "x": 0.5, "y": 0.30},
//               {"t": 1.2, "type": "move", "x": 0.55, "y": 0.20},
//               {"t": 2.0, "type": "up"},
//               {"t": 3.0, "type": "drag", "dx": 0.3, "dy": 0.0}]}
//
// `t`: unscaled seconds from the start (>= 0). `x`, `y`: fractions of the
// screen width and height in [0, 1], origin bottom left. `dx`, `dy`: a drag
// vector in screen fractions; it reaches the pointer as dx × width, dy × height
// pixels. `control` presses the screen control whose bound operation has that
// name. Unknown keys are ignored, so the format can grow. Events are kept
// sorted by `t`; events with equal `t` keep their order in the file.
#include <string>
#include <vector>

namespace dr {

class PointerInput;

struct ReplayEvent {
    enum class Type { Control, Down, Move, Up, Drag };
    double t = 0;
    Type type = Type::Up;
    std::string name;      ///< control
    double x = 0, y = 0;   ///< down, move: screen fractions
    double dx = 0, dy = 0; ///< drag: screen fractions
};

class ReplayScript {
  public:
    /// Tolerance of the delivery test: an event is due when t_event <= t + this,
    /// so an event at 0.5 s arrives on frame 30 of a 1/60 s run whatever the
    /// rounding of 30 × (1/60).
    static constexpr double kTimeTolerance = 1e-9;
    /// Bound of a drag event's dx and dy, in screen widths and heights.
    static constexpr double kMaxDrag = 1e6;

    /// Reads a script file. On failure returns false and sets `error` to one
    /// line naming the file and, for a bad event, its index in the file.
    bool Load(const std::string& path, std::string& error);
    /// Parses script text; `sourceName` names it in errors.
    bool Parse(const std::string& text, const std::string& sourceName, std::string& error);

    /// Delivers, in order, every event with t <= now not delivered yet: pointer
    /// events to `input` (source Replay, pixels from the screen size), control
    /// names appended to `controlPresses`.
    void Pump(double now, PointerInput& input, std::vector<std::string>& controlPresses, int screenWidth,
              int screenHeight);

    const std::vector<ReplayEvent>& Events() const { return m_events; }
    /// True when every event has been delivered.
    bool Finished() const { return m_next >= m_events.size(); }
    /// Time of the last event (0 for an empty script).
    double Duration() const { return m_events.empty() ? 0 : m_events.back().t; }
    void Rewind() { m_next = 0; }

    static const char* TypeName(ReplayEvent::Type type);

  private:
    std::vector<ReplayEvent> m_events;
    size_t m_next = 0;
};

} // namespace dr
