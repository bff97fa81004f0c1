#pragma once
// The drag shown to a new player: on the first levels, from the start of play
// until the first throw, a hand presses at the thrower, pulls back and lets go,
// over and over. It moves its own screen rectangle and fades its own image.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace dr {

class DragHint : public Component {
  public:
    /// Levels up to this counter value show the hint.
    int LastLevel = 2;
    /// One press, pull and release, seconds of real time.
    float Period = 1.8f;
    /// How far the hand pulls back, reference pixels (down the screen).
    float PullDistance = 260;

    void Start() override;
    void Update() override;

    /// Where the hand is at `phase` (0..1 of a period): its offset from the
    /// press point, its scale and its opacity.
    struct Pose {
        Vec2 offset;
        float scale;
        float alpha;
    };
    static Pose PoseAt(float phase, float pullDistance);
    /// The hint is showing now.
    bool Showing() const { return m_showing; }

  private:
    void Show(bool on);
    Vec2 m_pressPoint{0, 0};
    float m_clock = 0;
    bool m_thrown = false;
    bool m_showing = false;
};

} // namespace dr
