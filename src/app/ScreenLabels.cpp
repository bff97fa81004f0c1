/*
 * Runs the scene renderer's layout into a throwaway frame to learn which texts are placed where,
 * and turns such placements into JSON. One font, loaded on first use, serves all calls.
 */
#include "app/ScreenLabels.h"

#include "platform/render/SceneRenderer.h"
#include "platform/render/gl/FontAtlas.h"

#include <cmath>

namespace dr {

namespace {

// Without a font path the atlas stays unloaded and is still returned; later calls do not try
// again.
const FontAtlas& Font() {
    static const FontAtlas font = [] {
        FontAtlas f;
        const std::string path = FontAtlas::DefaultFontPath();
        if (!path.empty()) f.Load(path);
        return f;
    }();
    return font;
}

// Rounds to tenths, in double: 12.34 becomes 12.3, where a float would bring extra digits into the
// JSON.
double Rounded(float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; }

} // namespace

std::vector<LabelLayout::Placed> VisibleLabels(const Scene& scene, int width, int height) {
    SceneRenderer renderer;
    renderer.AttachFont(&Font());
    RenderFrame frame;
    renderer.Build(scene, width, height, frame);
    return renderer.Labels();
}

nlohmann::ordered_json LabelsJson(const std::vector<LabelLayout::Placed>& labels) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const LabelLayout::Placed& l : labels) {
        nlohmann::ordered_json item;
        item["text"] = l.text;
        item["rect"] = {Rounded(l.x), Rounded(l.y), Rounded(l.width), Rounded(l.height)};
        if (!l.icon.empty()) item["icon"] = l.icon;
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace dr
