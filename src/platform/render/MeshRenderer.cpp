#include "platform/render/MeshRenderer.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(MeshRenderer) {
    t.Field("mesh", &MeshRenderer::mesh);
    t.Field("baseColor", &MeshRenderer::baseColor);
    t.Field("emissive", &MeshRenderer::emissive);
    t.Field("opacity", &MeshRenderer::opacity);
    t.Field("castShadows", &MeshRenderer::castShadows);
    t.Field("unlit", &MeshRenderer::unlit);
}

// Out of line so that code using the type links this file and its registration.
MeshRenderer::~MeshRenderer() = default;

} // namespace dr
