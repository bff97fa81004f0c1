/*
 * Picks a layout by level counter, puts the walls in order by position and writes a value and
 * label to each in turn. Arrange does it in one pass and keeps no state between calls.
 */
#include "course/WallRows.h"

#include "course/ItemWall.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace dr {

const std::vector<std::vector<float>>& WallRows::Layouts() {
    static const std::vector<std::vector<float>> layouts{
        {2, 3, 1.5f, 5, 2},
        {3, 2, 2, 4, 1.5f},
        {1.5f, 4, 3, 2, 5},
        {2, 5, 2, 3, 3},
    };
    return layouts;
}

void WallRows::Arrange(Scene& scene, int levelCounter) {
    std::vector<ItemWall*> walls;
    for (GameObject* root : scene.Roots())
        if (root)
            for (ItemWall* w : root->GetComponentsInChildren<ItemWall>(true))
                if (!w->isLast) walls.push_back(w);
    // Counter 1 and anything below it give k = 0. Counter 6 gives k = 5: layout 5 % 4 = 1, and
    // round 5 / 4 = 1 is odd, so that row is dealt from the right.
    const unsigned k = static_cast<unsigned>(levelCounter > 0 ? levelCounter - 1 : 0);
    const std::vector<float>& layout = Layouts()[k % Layouts().size()];
    // Values are dealt from the row's left side, or from its right side on
    // every other round of the table; the walls themselves stay in place.
    const float side = (k / Layouts().size()) % 2 == 1 ? -1.0f : 1.0f;
    // The sign flips x alone, so nearer walls stay first. Walls form a row when their z is exactly
    // equal.
    std::sort(walls.begin(), walls.end(), [side](ItemWall* a, ItemWall* b) {
        const Vec3 pa = a->GetTransform()->GetPosition(), pb = b->GetTransform()->GetPosition();
        return pa.z != pb.z ? pa.z < pb.z : side * pa.x < side * pb.x;
    });
    // Stops at the shorter of the two lists; walls beyond the layout keep their values.
    for (std::size_t i = 0; i < walls.size() && i < layout.size(); ++i) {
        walls[i]->MultiplierValue = layout[i];
        if (TextLabel* label = walls[i]->MultiplierText.Get()) label->SetText(ItemWall::LabelText(layout[i]));
    }
}

} // namespace dr
