#pragma once
// The multiplier walls of the bonus lane change from level to level: the
// machine's scene holds the walls, and each level deals them a row of values
// from a small table, nearest walls first and from the left, or from the right
// on every other round of the table. The walls stay where they stand; the
// last wall is left as it is.
#include <vector>

namespace dr {

class Scene;

class WallRows {
  public:
    /// Multipliers dealt to the walls, nearest first, then across the lane.
    static const std::vector<std::vector<float>>& Layouts();
    /// Deals the level counter's layout to the scene's walls (not the last one)
    /// and writes their labels.
    static void Arrange(Scene& scene, int levelCounter);
};

} // namespace dr
