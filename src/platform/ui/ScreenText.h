#pragma once
// Screen-space text inside its ScreenRect. fontSize in reference pixels. Data only.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/TextAlignment.h"

#include <string>

namespace dr {

class ScreenText : public Component {
  public:
    ~ScreenText() override;

    std::string text;
    float fontSize = 48;
    Color color{1, 1, 1, 1};
    TextAlignment alignment = TextAlignment::Center;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }
};

} // namespace dr
