#include "platform/ui/ScreenText.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(ScreenText) {
    t.Field("text", &ScreenText::text);
    t.Field("fontSize", &ScreenText::fontSize);
    t.Field("color", &ScreenText::color);
    t.Field("alignment", &ScreenText::alignment);
}

// Out of line so that code using the type links this file and its registration.
ScreenText::~ScreenText() = default;

} // namespace dr
