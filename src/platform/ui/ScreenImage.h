#pragma once
// A screen-space image filling its ScreenRect: a flat colour or a named sprite,
// optionally with rounded corners (reference pixels). A raycast target catches
// pointer presses, so buttons under it are not hit. Data only.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <string>

namespace dr {

class ScreenImage : public Component {
  public:
    ~ScreenImage() override;

    Color color{1, 1, 1, 1};
    std::string sprite;
    float cornerRadius = 0;
    bool raycastTarget = true;
};

} // namespace dr
