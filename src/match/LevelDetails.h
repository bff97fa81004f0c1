#pragma once
// Description of a level, on the level template: player spots, starting disc
// count, the coin machine's anchors and the labels of the coin exchange.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class GameObject;
class TextLabel;
class Transform;

class LevelDetails : public Component {
  public:
    static inline Ref<LevelDetails> Instance;

    /// Player spots in throwing order.
    std::vector<Ref<Transform>> playerList;
    Ref<Transform> playerParent;
    /// End point of the straight aim line of the bonus shot.
    Ref<Transform> LastWall;
    int StartingDiscCount = 5;
    Ref<Transform> LastCoinFirePosition;
    /// Entry 0 shown before the coin exchange, entry 1 after it.
    std::vector<Ref<GameObject>> MachineObjects;
    Ref<TextLabel> DiscCount;
    Ref<TextLabel> LargeCoinCount;
    Ref<TextLabel> MedCoinCount;
    Ref<TextLabel> SmmalCoinCount;
    Ref<TextLabel> DiscCount2;
    Ref<Transform> coinInstPosMachine;
    Ref<Transform> coinCollectPosMachine;
    Ref<Transform> MachineTrans;

    void Awake() override;
    /// Has the launcher build the starting pile at the first player.
    void Start() override;
};

} // namespace dr
