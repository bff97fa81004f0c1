#pragma once
// World-space text at the object's position (counts over disc piles, gate signs).
// fontSize is the line height in world units. With faceCamera the label turns to
// the camera; else it faces along the object's -z (readable by a camera looking
// along +z). Where the drawing lays labels out on the screen, the label is
// drawn there on a plate at a readable size instead (see LabelLayout). Data only.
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
    /// A built-in sprite shown in place of the text where labels are laid out
    /// on the screen (empty: the text).
    std::string icon;
    /// Labels of higher priority keep their place when labels would overlap.
    int priority = 0;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }
};

} // namespace dr
