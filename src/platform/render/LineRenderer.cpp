/*
 * Holds the points of a line and hands them out in world space. Callers size the list with
 * SetPositionCount before filling it through SetPosition, which never grows it. WorldPositions
 * returns a fresh vector, so changing the result leaves the stored points alone.
 */
#include "platform/render/LineRenderer.h"

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(LineRenderer) {
    t.Field("positions", &LineRenderer::positions);
    t.Field("useWorldSpace", &LineRenderer::useWorldSpace);
    t.Field("startWidth", &LineRenderer::startWidth);
    t.Field("endWidth", &LineRenderer::endWidth);
    t.Field("color", &LineRenderer::color);
}

// Out of line so that code using the type links this file and its registration.
LineRenderer::~LineRenderer() = default;

void LineRenderer::SetPositionCount(int count) {
    // A negative count empties the line. Growing keeps the existing points and adds new ones at
    // the origin; shrinking drops the tail.
    positions.resize(static_cast<size_t>(count < 0 ? 0 : count), Vec3{0, 0, 0});
}

void LineRenderer::SetPosition(int index, Vec3 position) {
    // With a count of 2 only indices 0 and 1 pass; anything else is logged with the owner's name
    // and changes nothing.
    if (index < 0 || index >= GetPositionCount()) {
        std::string owner = GetGameObject() ? GetGameObject()->GetName() : std::string();
        Log::EngineError("LineRenderer on \"" + owner + "\": position index " + std::to_string(index) +
                         " out of range (count " + std::to_string(GetPositionCount()) + ")");
        return;
    }
    positions[static_cast<size_t>(index)] = position;
}

Vec3 LineRenderer::GetPosition(int index) const {
    // Unlike the setter, a bad index is not logged here: the caller gets the origin, which looks
    // the same as a real point there.
    if (index < 0 || index >= GetPositionCount()) return Vec3{0, 0, 0};
    return positions[static_cast<size_t>(index)];
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
    // Without a transform there is nothing to convert by, so local points are returned unchanged.
    if (useWorldSpace || !GetTransform()) return positions;
    std::vector<Vec3> out;
    out.reserve(positions.size());
    for (const Vec3& p : positions) out.push_back(GetTransform()->TransformPoint(p));
    return out;
}

} // namespace dr
