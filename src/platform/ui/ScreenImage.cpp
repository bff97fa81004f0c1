#include "platform/ui/ScreenImage.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(ScreenImage) {
    t.Field("color", &ScreenImage::color);
    t.Field("sprite", &ScreenImage::sprite);
    t.Field("cornerRadius", &ScreenImage::cornerRadius);
    t.Field("raycastTarget", &ScreenImage::raycastTarget);
}

// Out of line so that code using the type links this file and its registration.
ScreenImage::~ScreenImage() = default;

} // namespace dr
