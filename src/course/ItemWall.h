#pragma once
// A multiplier wall in the lane of the bonus shot. A coin that hits it is
// destroyed, the wall breaks (unless it is the last one) and sets the wallet's
// current multiplier; when the coins are used up, the match is won.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <string>

namespace dr {

class TextLabel;

class ItemWall : public Component {
  public:
    float MultiplierValue = 1;
    Ref<TextLabel> MultiplierText;
    /// The last wall of the lane: never broken.
    bool isLast = false;

    /// "X" and the multiplier in its shortest form (X2, X1.5).
    void Start() override;
    void OnTriggerEnter(Collider* other) override;

    static std::string LabelText(float multiplier);
};

} // namespace dr
