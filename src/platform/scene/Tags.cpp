/*
 * Keeps one process-wide list of allowed tags, filled on first use with the built-in names;
 * lookups are exact, case-sensitive linear searches, and registering a name already in the list
 * leaves it unchanged.
 */
#include "platform/scene/Tags.h"

#include <algorithm>

namespace dr {

static std::vector<std::string>& TagList() {
    static std::vector<std::string> tags = {
        "Untagged",   "MainCamera", "Player", "Water", "Floor",  "Paddle", "Multiplier", "PickableItem",
        "Breackable", "Cabin",      "Item",   "Pipe",  "Branch", "Coin",   "Finish",     "GameController"};
    return tags;
}

bool Tags::IsKnown(const std::string& tag) {
    const auto& t = TagList();
    return std::find(t.begin(), t.end(), tag) != t.end();
}
void Tags::Register(const std::string& tag) {
    if (!IsKnown(tag)) TagList().push_back(tag);
}
const std::vector<std::string>& Tags::All() { return TagList(); }

} // namespace dr
