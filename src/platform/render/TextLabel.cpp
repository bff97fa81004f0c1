#include "platform/render/TextLabel.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(TextLabel) {
    t.Field("text", &TextLabel::text);
    t.Field("fontSize", &TextLabel::fontSize);
    t.Field("color", &TextLabel::color);
    t.Field("faceCamera", &TextLabel::faceCamera);
    t.Field("alignment", &TextLabel::alignment);
    t.Field("icon", &TextLabel::icon);
    t.Field("priority", &TextLabel::priority);
}

// Out of line so that code using the type links this file and its registration.
TextLabel::~TextLabel() = default;

} // namespace dr
