/*
 * Runs a full SceneRenderer build into a temporary frame, with a font but no renderer attached,
 * and returns the labels it placed.
 */
#include "platform/render/ScreenLabels.h"

#include "platform/render/SceneRenderer.h"
#include "platform/render/gl/FontAtlas.h"

namespace dr {

namespace {

// Shared by later calls; without a font path it stays unloaded and Build skips the layout.
const FontAtlas& Font() {
    static const FontAtlas font = [] {
        FontAtlas f;
        const std::string path = FontAtlas::DefaultFontPath();
        if (!path.empty()) f.Load(path);
        return f;
    }();
    return font;
}

} // namespace

std::vector<ScreenLabel> VisibleLabels(const Scene& scene, int width, int height) {
    SceneRenderer renderer;
    renderer.AttachFont(&Font());
    RenderFrame frame;
    renderer.Build(scene, width, height, frame);
    return renderer.Labels();
}

float ContrastRatio(const Color& a, const Color& b) { return LabelLayout::Contrast(a, b); }

} // namespace dr
