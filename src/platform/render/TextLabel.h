#pragma once
// World-space text at the object's position (counts over disc piles, gate signs).
// fontSize is the line height in world units. With faceCamera the label turns to
// the camera; else it faces along the object's -z (readable by a camera looking
// along +z). Data only.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/TextAlignment.h"

#include <string>

namespace dr {

class TextLabel : public Component {
  public:
    ~TextLabel() override;

    std::string text;
    float fontSize = 0.5f;
    Color color{1, 1, 1, 1};
    bool faceCamera = false;
    TextAlignment alignment = TextAlignment::Center;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }
};

} // namespace dr
