/*
 * Turns the laid-out screen labels into a JSON array, one object per label in the order given,
 * with an empty array for no labels.
 */
#include "app/LabelsDump.h"

#include <cmath>

namespace dr {

namespace {

// Dividing as a double keeps the JSON number short: 12.34f gives 12.3.
double Rounded(float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; }

} // namespace

nlohmann::ordered_json LabelsJson(const std::vector<ScreenLabel>& labels) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const ScreenLabel& l : labels) {
        nlohmann::ordered_json item;
        item["text"] = l.text;
        item["rect"] = {Rounded(l.x), Rounded(l.y), Rounded(l.width), Rounded(l.height)};
        if (!l.icon.empty()) item["icon"] = l.icon;
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace dr
