#pragma once
// A polyline drawn as a ribbon: positions in world space (or local to the
// object when useWorldSpace is off), a width and a colour. Data only.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class LineRenderer : public Component {
  public:
    ~LineRenderer() override;

    std::vector<Vec3> positions;
    bool useWorldSpace = true;
    float startWidth = 0.1f;
    /// Negative: the same as startWidth.
    float endWidth = -1;
    Color color{1, 1, 1, 1};

    void SetPositionCount(int count);
    int GetPositionCount() const { return static_cast<int>(positions.size()); }
    /// Out-of-range indices write one engine error line and are ignored.
    void SetPosition(int index, Vec3 position);
    Vec3 GetPosition(int index) const;
    void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
    /// Positions in world space whatever useWorldSpace says.
    std::vector<Vec3> WorldPositions() const;
    float EndWidth() const { return endWidth < 0 ? startWidth : endWidth; }
};

} // namespace dr
