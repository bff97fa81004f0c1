#pragma once
// Predicts a ballistic path and hands it to a LineRenderer on a child object
// ("TrajectoryLine") that it creates, and reuses when reuseLine is set.
//
// The point follows p(t) = start + v t + g t^2 / 2 exactly, sampled every
// StepSeconds() = 0.02 s x (1 - accuracy) / 0.01 (accuracy 0.99 gives 0.02 s,
// 0.999 gives 2 ms; clamped to [0.001, 0.1] s), for at most iterationLimit steps.
// When a blocker is set (this one's, else DefaultBlocker), each step's segment is
// checked and the path ends at the hit point; it also ends at floorHeight.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <functional>
#include <limits>
#include <vector>

namespace dr {

class LineRenderer;

class TrajectoryPredictor : public Component {
  public:
    ~TrajectoryPredictor() override;

    using Blocker = std::function<bool(Vec3 a, Vec3 b, Vec3& hit)>;

    float accuracy = 0.99f;
    /// The line's width is lineWidth x widthPerUnit world units.
    float lineWidth = 1;
    /// World width of one unit of lineWidth (a tenth of a unit unless the
    /// template sets it: a line seen from afar needs more to read).
    float widthPerUnit = 0.1f;
    /// The path ends where it falls below this world height (never, by default):
    /// a path that misses everything would otherwise run on far below the scene.
    float floorHeight = -std::numeric_limits<float>::infinity();
    int iterationLimit = 600;
    bool reuseLine = true;
    Color lineColor{1, 1, 1, 1};
    Blocker blocker;

    /// Used when `blocker` is empty (the physics layer may set one).
    static inline Blocker DefaultBlocker;

    /// Computes the points, fills the line and returns the points.
    const std::vector<Vec3>& Predict3D(Vec3 start, Vec3 velocity, Vec3 gravity);
    const std::vector<Vec3>& Points() const { return m_points; }
    /// True when the last prediction ended on a blocker hit.
    bool LastHit() const { return m_hit; }
    float StepSeconds() const;
    LineRenderer* Line() const;
    /// Hides the line (until the next prediction).
    void HideLine();

    static Vec3 PhysicsGravity();

  private:
    LineRenderer* EnsureLine();
    Ref<LineRenderer> m_line;
    std::vector<Vec3> m_points;
    bool m_hit = false;
};

} // namespace dr
