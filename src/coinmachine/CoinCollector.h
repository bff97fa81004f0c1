#pragma once
// The trigger volume under the table's front edge. Every coin (tag "Coin") that
// falls in is removed and its value counted for this scene, in every match state.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class CoinCollector : public Component {
  public:
    static inline Ref<CoinCollector> Instance;

    /// Sum of the values of the coins collected since the scene was loaded.
    int Collectedcoins = 0;

    void Awake() override;
    void OnTriggerEnter(Collider* other) override;
};

} // namespace dr
