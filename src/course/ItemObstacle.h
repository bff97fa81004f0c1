#pragma once
// A block with a number on it. Every disc of the volley that touches it is
// destroyed; fresh discs (not yet counted at a gate) also count the number down,
// and at 0 the obstacle hides itself. When no disc is left anywhere, the match is lost.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class TextLabel;

class ItemObstacle : public Component {
  public:
    /// Discs still needed to clear the obstacle.
    int Amount = 0;
    Ref<TextLabel> Amounttxt;

    /// Shows Amount when it is above 0 (else the label keeps its configured text).
    void Start() override;
    void OnTriggerEnter(Collider* other) override;

    /// The touch of a disc; `haptic` plays the light haptic first. Shared with ItemFinalData.
    static void DiscTouch(Component& piece, Collider* other, int& amount, TextLabel* label, bool haptic);
};

} // namespace dr
