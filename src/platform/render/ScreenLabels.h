#pragma once
// The labels and panel texts the player sees on the scene's current frame, as
// the drawing lays them out (LabelLayout), for a window of the given size: the
// runner's dump and the layout tests read them. Needs no GL context; the
// system font is read and baked on the first call.
#include "platform/core/Math.h"

#include <string>
#include <vector>

namespace dr {

class Scene;

struct ScreenLabel {
    std::string text;
    /// Sprite drawn in place of the text, or empty.
    std::string icon;
    /// Window pixels, origin at the top-left corner, y down: the plate of a
    /// world label, the text block of a canvas text.
    float x = 0, y = 0, width = 0, height = 0;
    /// Height of a capital letter (an icon's height), window pixels.
    float capHeight = 0;
    Color color{1, 1, 1, 1};
    /// What lies behind the text (see LabelLayout::Placed); alpha 0: nothing
    /// of the canvas.
    Color background{0, 0, 0, 0};
    /// Laid out from the world (true) or a text of the canvas (false).
    bool world = false;
};

std::vector<ScreenLabel> VisibleLabels(const Scene& scene, int width, int height);

/// Contrast ratio of two opaque colours, 1 to 21.
float ContrastRatio(const Color& a, const Color& b);

} // namespace dr
