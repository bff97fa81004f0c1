/*
 * Passes each touch to the obstacle's shared handler, which counts this block's own Amount down
 * and hides the block at 0.
 */
#include "course/ItemFinalData.h"

#include "course/ItemObstacle.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"

#include <string>

namespace dr {

DR_COMPONENT(ItemFinalData) {
    t.Field("Amount", &ItemFinalData::Amount);
    t.Field("Amounttxt", &ItemFinalData::Amounttxt);
}

void ItemFinalData::Awake() {
    // The slot is taken only while it holds no live block.
    if (!Instance) Instance = this;
}

void ItemFinalData::Start() {
    if (TextLabel* label = Amounttxt.Get()) label->SetText(std::to_string(Amount));
}

void ItemFinalData::OnTriggerEnter(Collider* other) {
    ItemObstacle::DiscTouch(*this, other, Amount, Amounttxt.Get(), false);
}

} // namespace dr
