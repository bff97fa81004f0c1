#pragma once
// The final block of a level: an obstacle without the haptic, registered in a
// class-wide slot.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class TextLabel;

class ItemFinalData : public Component {
  public:
    /// The first final block loaded; nothing else reads it.
    static inline Ref<ItemFinalData> Instance;

    int Amount = 0;
    Ref<TextLabel> Amounttxt;

    void Awake() override;
    /// Shows Amount in every case.
    void Start() override;
    void OnTriggerEnter(Collider* other) override;
};

} // namespace dr
