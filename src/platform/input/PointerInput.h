#pragma once
// The primary pointer as the frame loop sees it.
//
// Feeding: between frames the platform glue (SDL events) or the replay script
// feeds raw events: Down, Move, Up and Drag, with positions in pixels in the
// game's screen space, origin at the BOTTOM LEFT, y up (the glue flips SDL's
// top-left y). Each event names its source, so the first touch and the left
// mouse button are one pointer and the game cannot tell the sources apart.
//
// Sampling: BeginFrame (step 2 of the frame) applies the queued events and
// fixes this frame's readings until the next BeginFrame.
// - A frame takes at most one button transition: queued events are applied up
//   to the next transition after the first one, which waits for the next
//   frame. So a press and release between two frames give a pressed frame and
//   then a released frame: a tap is never lost, even one shorter than a frame.
// - GetHeld is true on the press frame too; on the release frame it is false.
//
// Primary pointer: the first source that goes down owns the pointer until it
// goes up; while it is held, Down, Move and Up of other sources are ignored (a
// second finger, or SDL's synthetic mouse events for a touch if the glue lets
// them through), so a touch produces exactly one press. While nothing is held,
// moves of any source (mouse hover) update the position.
//
// Mouse X (AxisMouseX): the horizontal movement applied this frame, in pixels,
// times kMouseAxisScale (0.1 per pixel, the usual desktop mouse-axis
// sensitivity). A press that lands away from the last position is a jump, not
// a movement: only Move events count.
//
// Drags (Drags): the 2D drag vectors delivered this frame, in pixels. Each
// explicit Drag event is one vector; besides, every frame in which the held
// primary pointer moved yields one vector with that frame's movement (after
// the explicit ones), as a touch library reports drags.
#include "platform/core/Math.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace dr {

struct PointerSource {
    enum class Kind : std::uint8_t { Mouse, Touch, Replay };
    Kind kind = Kind::Mouse;
    std::int64_t id = 0; ///< finger id for touches; 0 otherwise

    static PointerSource Mouse() { return {Kind::Mouse, 0}; }
    static PointerSource Touch(std::int64_t finger) { return {Kind::Touch, finger}; }
    static PointerSource Replay() { return {Kind::Replay, 0}; }
    bool operator==(const PointerSource&) const = default;
};

class PointerInput {
  public:
    static constexpr float kMouseAxisScale = 0.1f;

    // Feeding (between frames).
    void Down(float x, float y, PointerSource source = PointerSource::Mouse());
    void Move(float x, float y, PointerSource source = PointerSource::Mouse());
    void Up(PointerSource source = PointerSource::Mouse());
    /// One drag event with a vector in pixels.
    void Drag(float dx, float dy);

    /// Frame step 2: applies the queued events and samples this frame.
    void BeginFrame();

    // This frame's readings.
    bool GetPressed() const { return m_pressed; }
    bool GetHeld() const { return m_held; }
    bool GetReleased() const { return m_released; }
    /// Pixels, origin bottom left.
    Vec2 Position() const { return m_position; }
    float AxisMouseX() const { return m_axisX; }
    const std::vector<Vec2>& Drags() const { return m_drags; }

    /// Forgets queued events and the pointer state (scene reload, focus loss).
    void Reset();

  private:
    enum class EventType : std::uint8_t { Down, Move, Up, Drag };
    struct Event {
        EventType type;
        Vec2 value;
        PointerSource source;
    };

    std::deque<Event> m_queue;
    // Applied state, carried between frames.
    bool m_down = false;
    PointerSource m_owner;
    Vec2 m_position{0, 0};
    // This frame's readings.
    bool m_pressed = false;
    bool m_held = false;
    bool m_released = false;
    float m_axisX = 0;
    std::vector<Vec2> m_drags;
};

} // namespace dr
