#pragma once
// The runner's path events (bound to distances of its spline follower):
// stop and fire, collect a spinner block's coins, reach the end.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class SpinnerBlock;

class SlinePath : public Component {
  public:
    static inline Ref<SlinePath> Instance;

    void Awake() override;
    void StopPlayerMovement();
    void CollectCoin(SpinnerBlock* Spinner);
    /// Logs the line and switches on the level's win particles.
    void WinTheGame();
};

} // namespace dr
