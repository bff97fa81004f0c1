#pragma once
// The slot machine at the end of a runner course: it takes the whole stack,
// shows its size on three reels, spins for SlotFinishTime seconds and ends the
// level on the win screen with the stack size as the level's score.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <array>
#include <string>

namespace dr {

class LegacyAnimation;
class TextLabel;
class Transform;

class Slot : public Component {
  public:
    Ref<Transform> CoinDestinationPos;
    Ref<LegacyAnimation> SlotAnimation;
    Ref<TextLabel> Slot1txt;
    Ref<TextLabel> Slot2txt;
    Ref<TextLabel> Slot3txt;
    float SlotFinishTime = 10;

    void Start() override;
    void OnTriggerEnter(Collider* other) override;

    Sequence FireOntheDoor();
    Sequence DoSlotMove();
    Sequence MoveObjects(int ind, float delay);

    /// The texts of the three reels for a count (first reel: units below 1000).
    static std::array<std::string, 3> ReelTexts(int count);
};

} // namespace dr
