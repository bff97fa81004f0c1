#include "platform/render/ScreenLabels.h"

#include "platform/render/SceneRenderer.h"
#include "platform/render/gl/FontAtlas.h"
#include "platform/render/gl/LabelLayout.h"

namespace dr {

namespace {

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
    std::vector<ScreenLabel> out;
    for (const LabelLayout::Placed& p : renderer.Labels())
        out.push_back(ScreenLabel{p.text, p.icon, p.x, p.y, p.width, p.height, p.capHeight, p.color, p.background,
                                  p.world});
    return out;
}

float ContrastRatio(const Color& a, const Color& b) { return LabelLayout::Contrast(a, b); }

} // namespace dr
