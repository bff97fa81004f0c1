#pragma once
// The dump's `labels`: what the player sees, as VisibleLabels lays it out.
#include "platform/render/ScreenLabels.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace dr {

/// `[{"text": ..., "rect": [x, y, w, h]}, ...]` in window pixels from the
/// top-left corner (0.1 px); an icon label also carries "icon".
nlohmann::ordered_json LabelsJson(const std::vector<ScreenLabel>& labels);

} // namespace dr
