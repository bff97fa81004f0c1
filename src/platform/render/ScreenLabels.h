#pragma once
// The labels and panel texts the player sees on the scene's current frame, as
// the drawing lays them out (LabelLayout), for a window of the given size: the
// runner's dump and the layout tests read them. Needs no GL context; the
// system font is read and baked on the first call. The layout starts with no
// past (the drawing's layout keeps last frame's spots when it can), so it is
// the same for the same scene whatever was drawn before.
#include "platform/core/Math.h"
#include "platform/render/gl/LabelLayout.h"

#include <vector>

namespace dr {

class Scene;

/// Text (or icon), rectangle in window pixels from the top-left corner, cap
/// height, colours and origin of one label (see LabelLayout::Placed).
using ScreenLabel = LabelLayout::Placed;

std::vector<ScreenLabel> VisibleLabels(const Scene& scene, int width, int height);

/// Contrast ratio of two opaque colours, 1 to 21.
float ContrastRatio(const Color& a, const Color& b);

} // namespace dr
