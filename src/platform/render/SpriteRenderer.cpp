#include "platform/render/SpriteRenderer.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(SpriteRenderer) {
    t.Field("sprite", &SpriteRenderer::sprite);
    t.Field("color", &SpriteRenderer::color);
    t.Field("sortingLayer", &SpriteRenderer::sortingLayer);
    t.Field("sortingOrder", &SpriteRenderer::sortingOrder);
    t.Field("size", &SpriteRenderer::size);
}

// Out of line so that code using the type links this file and its registration.
SpriteRenderer::~SpriteRenderer() = default;

} // namespace dr
