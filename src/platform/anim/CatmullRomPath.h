#pragma once
// A smooth path through control points: a centripetal Catmull-Rom curve (it
// passes through every point, never loops or overshoots within a segment),
// tabulated by arc length so that positions are looked up by the distance
// travelled along the path rather than by the curve parameter.
#include "platform/core/Math.h"

#include <vector>

namespace dr {

class CatmullRomPath {
  public:
    /// Samples per segment of the arc-length table.
    static constexpr int kSamplesPerSegment = 24;

    CatmullRomPath() = default;
    explicit CatmullRomPath(const std::vector<Vec3>& points) { SetPoints(points); }

    /// Rebuilds the table. Consecutive duplicate points are dropped; fewer than
    /// two distinct points give a path of length 0 at the single point (or the origin).
    void SetPoints(const std::vector<Vec3>& points);

    float Length() const { return m_lengths.empty() ? 0.0f : m_lengths.back(); }
    /// Position at `distance` along the path, clamped to 0..Length().
    Vec3 PositionAt(float distance) const;
    /// Unit direction of travel at `distance` (+z for a path without length).
    Vec3 TangentAt(float distance) const;
    /// The curve at parameter u of segment `segment` (between points segment and segment + 1).
    Vec3 Evaluate(int segment, float u) const;
    const std::vector<Vec3>& Points() const { return m_points; }

  private:
    /// Index of the table entry at or before `distance`, and the fraction to the next.
    size_t Locate(float distance, float& fraction) const;

    std::vector<Vec3> m_points;
    std::vector<Vec3> m_samples;
    std::vector<float> m_lengths;
};

} // namespace dr
