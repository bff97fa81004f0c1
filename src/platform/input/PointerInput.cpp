/*
 * Queues raw events and, once per BeginFrame, turns them into readings for the frame. Events are
 * applied in arrival order, and whatever is left in the queue stays for the next call.
 */
#include "platform/input/PointerInput.h"

namespace dr {

void PointerInput::Down(float x, float y, PointerSource source) {
    m_queue.push_back({EventType::Down, {x, y}, source});
}

void PointerInput::Move(float x, float y, PointerSource source) {
    m_queue.push_back({EventType::Move, {x, y}, source});
}

void PointerInput::Up(PointerSource source) { m_queue.push_back({EventType::Up, {0, 0}, source}); }

void PointerInput::Drag(float dx, float dy) { m_queue.push_back({EventType::Drag, {dx, dy}, {}}); }

void PointerInput::BeginFrame() {
    m_pressed = false;
    m_released = false;
    m_axisX = 0;
    m_drags.clear();
    Vec2 heldMovement{0, 0};
    bool transitioned = false;

    while (!m_queue.empty()) {
        const Event e = m_queue.front();
        switch (e.type) {
        case EventType::Down:
            if (!m_down) {
                // The jump skips pop_front, so this event stays at the front. Down, Up, Down
                // queued together take three frames: pressed, released, pressed.
                if (transitioned) goto sampled; // the next frame's press
                m_down = true;
                m_owner = e.source;
                m_position = e.value;
                m_pressed = true;
                transitioned = true;
            }
            break;
        case EventType::Up:
            if (m_down && e.source == m_owner) {
                if (transitioned) goto sampled; // the next frame's release
                m_down = false;
                m_released = true;
                transitioned = true;
            }
            break;
        case EventType::Move:
            if (!m_down || e.source == m_owner) {
                // The delta is taken before m_position is updated. From x 100 to 130 adds 30 * 0.1
                // = 3 to the axis; hovering adds to the axis but makes no drag.
                const Vec2 delta = e.value - m_position;
                m_axisX += delta.x * kMouseAxisScale;
                if (m_down) heldMovement += delta;
                m_position = e.value;
            }
            break;
        case EventType::Drag:
            m_drags.push_back(e.value);
            break;
        }
        m_queue.pop_front();
    }
sampled:
    m_held = m_down;
    // This is net movement: a pointer that goes out and back within a frame yields no drag.
    if (heldMovement.x != 0 || heldMovement.y != 0) m_drags.push_back(heldMovement);
}

void PointerInput::Reset() { *this = PointerInput{}; }

} // namespace dr
