#pragma once
// The labels and panel texts the player sees on the scene's current frame, as
// the drawing lays them out (LabelLayout), for a window of the given size:
// the dump's `labels` and the layout tests read them. Needs no GL context;
// the font is read and baked on the first call.
#include "platform/render/gl/LabelLayout.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace dr {

class Scene;

std::vector<LabelLayout::Placed> VisibleLabels(const Scene& scene, int width, int height);

/// `[{"text": ..., "rect": [x, y, w, h]}, ...]`, window pixels from the top-left
/// corner; an icon label also carries "icon".
nlohmann::ordered_json LabelsJson(const std::vector<LabelLayout::Placed>& labels);

} // namespace dr
