#pragma once
// The one front through which the game plays haptic feedback.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class HapticManager : public Component {
  public:
    static inline Ref<HapticManager> Instance;

    void Awake() override;
    /// A disc arrived or crossed a gate.
    void SoftHaptic();
    /// A disc hit an obstacle.
    void LightHaptic();
    /// A coin dropped into the collector.
    void RigidHaptic();
    // Read the haptics switch and play nothing.
    void LightHapticCalled();
    void MediumHapticCalled();
    void HeavyHapticCalled();
    void NotificationSucessHaptic();
};

} // namespace dr
