#pragma once
// A named sprite drawn as a quad at the object's transform; size in world units.
// Sorting layer then order decide which sprites lie on top. Data only.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <string>

namespace dr {

class SpriteRenderer : public Component {
  public:
    ~SpriteRenderer() override;

    std::string sprite;
    Color color{1, 1, 1, 1};
    std::string sortingLayer = "Default";
    int sortingOrder = 0;
    Vec2 size{1, 1};
};

} // namespace dr
